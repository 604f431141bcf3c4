// Telas dos cadastros declarativos: uma lista e um formulário para cada chave, montados do
// esquema que o sistema manda (esquema_cadastro). Aqui fica só onde cada cadastro aparece no
// menu (o grupo do catálogo de permissões) e o nome curto da entrada.
import { api } from './api.js';
import { chamarSeguro, respostaOk } from './avisos.js';
import { elemento } from './dom.js';
import { montarLista } from './lista.js';
import { registrarTela } from './telas.js';

// chave do cadastro, grupo do menu, rótulo do menu.
const CADASTROS_MENU = [
  ['categorias', 'Cadastros', 'Categorias'],
  ['servicos', 'Cadastros', 'Serviços'],
  ['formas_pagamento', 'Cadastros', 'Formas de pagamento'],
  ['condicoes_pagamento', 'Cadastros', 'Condições de crediário'],
  ['tipos_ordem_servico', 'Movimentações', 'Tipos de OS'],
  ['promocoes', 'Cadastros', 'Promoções'],
  ['contratos', 'Contratos', 'Contratos'],
  ['tarefas', 'Contratos', 'Tarefas'],
  ['compromissos', 'Contratos', 'Compromissos'],
  ['tarefas_faturamento', 'Contratos', 'Tarefas de faturamento'],
  ['planos_conta', 'Financeiro', 'Plano de contas'],
  ['contas_caixa', 'Financeiro', 'Contas caixa'],
  ['contas_cobranca', 'Financeiro', 'Contas de cobrança'],
  ['bens_imobilizados', 'Fiscal', 'Bens do imobilizado'],
  ['usuarios', 'Sistema', 'Usuários'],
  ['grupos_permissao', 'Sistema', 'Grupos de permissão'],
  ['terminais', 'Sistema', 'Terminais do PDV'],
  ['operadoras_tef', 'Sistema', 'Operadoras TEF'],
];

const esquemas = new Map();

// O esquema de um cadastro, pedido uma vez por execução (não muda com a empresa).
export function esquemaCadastro(chave) {
  if (!esquemas.has(chave)) {
    const p = chamarSeguro(api.esquema_cadastro(chave));
    esquemas.set(chave, p);
    // Recusa de acesso não fica guardada: outro operador pode ter a permissão.
    p.then((r) => { if (!r || !r.ok) esquemas.delete(chave); });
  }
  return esquemas.get(chave);
}

export async function montarCadastro(conteudo, chave) {
  const carregando = elemento('p', { classe: 'carregando', texto: 'Carregando…' });
  conteudo.append(carregando);
  const esquema = await esquemaCadastro(chave);
  // As grades filhas vêm descritas à parte; um cadastro sem filhos nem pergunta.
  const filhos = respostaOk(esquema) && (esquema.filhos || []).length
    ? await chamarSeguro(api.esquema_filhos(chave)) : { ok: true, filhos: [] };
  carregando.remove();
  if (!respostaOk(esquema) || !respostaOk(filhos)) {
    if (!esquema.requer_login && !filhos.requer_login) {
      conteudo.append(elemento('div', { classe: 'pagina-titulo' }, elemento('h1', { texto: 'Cadastro indisponível' }),
        elemento('p', { classe: 'mensagem-erro', role: 'alert', texto: esquema.erro || filhos.erro || 'Não foi possível abrir o cadastro.' })));
    }
    return;
  }
  montarLista(conteudo, {
    titulo: esquema.titulo,
    singular: esquema.singular,
    campoRotulo: esquema.campo_rotulo,
    campos: esquema.campos,
    colunas: esquema.colunas,
    filhos: filhos.filhos || [],
    listar: (filtro, inativos) => api.listar_cadastro(chave, filtro, inativos),
    obter: (id) => api.obter_registro(chave, id),
    salvar: (dados) => api.salvar_registro(chave, dados),
    definirAtivo: (id, ativo) => api.definir_ativo_registro(chave, id, ativo),
    excluir: esquema.exclui === false ? null : (id) => api.excluir_registro(chave, id),
  });
}

for (const [chave, grupo, titulo] of CADASTROS_MENU) {
  registrarTela({
    id: 'cadastro:' + chave,
    titulo,
    grupo,
    acao: 'cadastro:' + chave,
    // Cadastro que este sistema ainda não tem não aparece no menu.
    disponivel: async () => {
      const r = await esquemaCadastro(chave);
      return !!(r && (r.ok || r.sem_permissao));
    },
    montar: (conteudo) => montarCadastro(conteudo, chave),
  });
}
