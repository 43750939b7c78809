import { Tooltip as LibraryTooltip, type TooltipProps } from 'antd';
import styles from '../app/index.module.css';

// The sidebar is narrow, so a tooltip by one of its edges slides along it as far as it takes to
// stay whole (the library's own tooltip stops sliding a few pixels in and runs off the edge).
// The library reads these two members at run time; its type names only the flipping ones.
const stayInside = { shiftX: true, shiftY: true } as TooltipProps['autoAdjustOverflow'];

export function Tooltip(props: TooltipProps) {
  return (
    <LibraryTooltip
      autoAdjustOverflow={stayInside}
      rootClassName={styles.tooltipPassThrough}
      {...props}
    />
  );
}
