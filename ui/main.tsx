import { render } from 'preact';
import './assets/tokens.css';
import { AppRoot } from './views/AppRoot';

const root = document.getElementById('root');
if (root) render(<AppRoot />, root);
