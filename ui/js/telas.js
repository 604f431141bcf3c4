// Registro das telas do sistema. Cada módulo de tela registra-se aqui e o menu é montado a
// partir do registro, na ordem de registro:
//   registrarTela({ id: 'produtos', titulo: 'Produtos', montar(conteudo, contexto) { ... } });
// montar recebe o elemento <main> já vazio e o contexto { status } da sessão.
const telas = [];

export function registrarTela(tela) {
  if (!tela || !tela.id || !tela.titulo || typeof tela.montar !== 'function') {
    throw new Error('Tela inválida: informe id, titulo e montar.');
  }
  if (telas.some((t) => t.id === tela.id)) throw new Error('Tela repetida: ' + tela.id);
  telas.push(tela);
}

export function listarTelas() {
  return telas.slice();
}

export function acharTela(id) {
  return telas.find((t) => t.id === id) || null;
}
