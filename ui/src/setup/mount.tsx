import { createRoot, type Root } from 'react-dom/client';
import { App } from '../app/App';
import { placeMessagesBelowTopBlock } from '../app/messageOffset';
import { PageProvider } from './PageProvider';

export function mountPage(document: Document): Root {
  const element = document.getElementById('root');
  if (element === null) throw new Error('sidebar ui mount point #root not found');
  placeMessagesBelowTopBlock();
  const root = createRoot(element);
  root.render(
    <PageProvider>
      <App />
    </PageProvider>,
  );
  return root;
}
