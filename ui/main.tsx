import { render } from 'preact';
import './assets/tokens.css';
import { AppRoot } from './views/AppRoot';
import { finishEntranceAnimationsWhenShown } from './views/entranceAnimations';

finishEntranceAnimationsWhenShown();

const root = document.getElementById('root');
if (root) render(<AppRoot />, root);
