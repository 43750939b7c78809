import 'virtual:design-tokens.css';
import './theme/global.css';
import { setUpDates } from './setup/dates';
import { mountPage } from './setup/mount';

setUpDates();
mountPage(document);
