// Cor principal da empresa (personalização), aplicada como variável CSS --cor-primaria.
export const COR_PADRAO = '#1E3A5F';

export function aplicarCorPrimaria(cor) {
  // Só cores #rrggbb: o valor vem da configuração e vai para o CSS.
  const valida = typeof cor === 'string' && /^#[0-9a-fA-F]{6}$/.test(cor.trim());
  document.documentElement.style.setProperty('--cor-primaria', valida ? cor.trim() : COR_PADRAO);
}

export function mostrarVersao(versao) {
  for (const el of document.querySelectorAll('[data-versao]')) el.textContent = versao || '—';
}
