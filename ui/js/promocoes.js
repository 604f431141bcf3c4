// Central de fidelidade: as promoções de pontos com a vigência e os valores do ponto, o ranking
// de quem tem pontos (até 100, do maior para o menor) e o zerar dos pontos, de um ou de todos.
// As promoções em si são o cadastro "promocoes" (cadastros.js).
import { api, mensagemDeErro } from './api.js';
import { avisar, chamarSeguro, respostaOk } from './avisos.js';
import { elemento, ocupado } from './dom.js';
import { documento, moeda } from './formato.js';
import { confirmar } from './modal.js';
import { cabecalho, selo, tabela } from './sistema.js';
import { registrarTela } from './telas.js';

const PUBLICO = { Todos: 'Todos', SomenteCadastrados: 'Somente clientes cadastrados' };
const valor = (v) => (v === null || v === undefined ? '—' : moeda(v));

async function montarFidelidade(conteudo) {
  const area = elemento('div', { id: 'fidelidade' });
  const zerarTodos = elemento('button', { type: 'button', id: 'fidelidade-zerar-todos', classe: 'botao botao-perigo', texto: 'Zerar pontos de todos' });
  conteudo.append(cabecalho('Fidelidade', 'Promoções de pontos e os clientes com mais pontos acumulados no PDV.', zerarTodos), area);

  const zerar = async (pessoa, botao) => {
    const mensagem = pessoa ? `Zerar os ${pessoa.pontos} pontos de ${pessoa.nome}?` : 'Zerar os pontos de todos os clientes? Esta ação não pode ser desfeita.';
    if (!(await confirmar({ titulo: 'Zerar pontos', mensagem, textoConfirmar: 'Zerar' }))) return;
    const r = await ocupado(botao, 'Zerando…', () => chamarSeguro(api.zerar_pontos(pessoa ? pessoa.id : null)));
    if (!respostaOk(r, { avisarErro: true })) return;
    avisar(r.afetados === 1 ? 'Pontos de 1 cliente zerados.' : `Pontos de ${r.afetados} clientes zerados.`, 'sucesso');
    carregar();
  };
  zerarTodos.addEventListener('click', () => zerar(null, zerarTodos));

  async function carregar() {
    const r = await chamarSeguro(api.resumo_fidelidade());
    if (!respostaOk(r)) {
      if (!r.requer_login && !r.sem_permissao) area.replaceChildren(elemento('p', { classe: 'mensagem-erro', texto: mensagemDeErro(r) }));
      return;
    }
    area.replaceChildren(
      elemento('section', { classe: 'cartao cartao-secao' }, elemento('h3', { texto: 'Promoções de fidelidade' }),
        tabela('fidelidade-promocoes', [
          ['Promoção', (p) => p.nome],
          ['Vigência', (p) => p.vigencia],
          ['R$ por ponto', (p) => valor(p.valor_por_ponto), 'numero'],
          ['Resgate do ponto', (p) => valor(p.valor_resgate_ponto), 'numero'],
          ['Público', (p) => PUBLICO[p.publico] || p.publico],
          ['Situação', (p) => (!p.ativo ? selo('Inativa', 'inativo') : p.vigente ? selo('Vigente', 'ativo') : selo('Fora da vigência', 'alerta'))],
        ], r.promocoes, { vazio: 'Nenhuma promoção de fidelidade cadastrada.' })),
      elemento('section', { classe: 'cartao cartao-secao' }, elemento('h3', { texto: 'Ranking de pontos' }),
        tabela('fidelidade-ranking', [
          ['#', (c) => String(r.clientes.indexOf(c) + 1)],
          ['Cliente', (c) => c.nome],
          ['CPF/CNPJ', (c) => (c.cpf_cnpj ? documento(c.cpf_cnpj) : '')],
          ['Pontos', (c) => String(c.pontos), 'numero'],
          ['', (c) => elemento('button', { type: 'button', classe: 'botao-acao acao-zerar', texto: 'Zerar', aoClick: (e) => zerar(c, e.currentTarget) })],
        ], r.clientes, { vazio: 'Nenhum cliente com pontos.' })));
    zerarTodos.disabled = !r.clientes.length;
  }
  carregar();
}

registrarTela({
  id: 'afiliados',
  titulo: 'Fidelidade',
  grupo: 'Cadastros',
  acao: 'afiliados',
  montar: montarFidelidade,
});
