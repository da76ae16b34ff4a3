import './style.css';

const root = document.getElementById('root');
if (root) {
  const logo = document.createElement('img');
  logo.src = '/logo.png';
  logo.alt = '';
  logo.width = 32;
  logo.height = 32;
  const title = document.createElement('h1');
  title.textContent = 'Mondrivak Companion';
  root.append(logo, title);
}
