// Pessoas: uma lista por papel (clientes, fornecedores ...) sobre a mesma tabela e um formulário
// com papéis, telefones, e-mails e endereços, descritos por esquema_pessoa na mesma forma dos
// esquemas dos cadastros e montados pelo mesmo formulário genérico. Aqui fica só onde cada papel
// aparece no menu.
import { api } from './api.js';
import { chamarSeguro, respostaOk } from './avisos.js';
import { numeroParaPonto } from './formato.js';
import { montarLista } from './lista.js';
import { registrarTela } from './telas.js';

// papel, título da tela, rótulo do menu, singular.
const TELAS = [
  ['cliente', 'Gerenciar Clientes', 'Clientes', 'Cliente'],
  ['fornecedor', 'Gerenciar Fornecedores', 'Fornecedores', 'Fornecedor'],
  ['vendedor', 'Gerenciar Vendedores', 'Vendedores', 'Vendedor'],
  ['funcionario', 'Gerenciar Funcionários', 'Funcionários', 'Funcionário'],
  ['transportadora', 'Gerenciar Transportadoras', 'Transportadoras', 'Transportadora'],
  ['tecnico', 'Gerenciar Técnicos', 'Técnicos', 'Técnico'],
];

let esquema = null;

for (const [papel, titulo, menu, singular] of TELAS) {
  registrarTela({
    id: 'pessoas:' + papel,
    titulo: menu,
    grupo: 'Cadastros',
    acao: 'pessoas:' + papel,
    async montar(conteudo) {
      if (!esquema || !esquema.ok) esquema = await chamarSeguro(api.esquema_pessoa());
      if (!respostaOk(esquema, { avisarErro: true })) return;
      montarLista(conteudo, {
        titulo,
        singular,
        campoRotulo: 'nome_razao_social',
        campos: esquema.campos,
        colunas: esquema.colunas,
        filhos: esquema.filhos,
        // Quem é incluído pela tela de clientes já nasce cliente.
        novo: () => ({ ['e_' + papel]: true }),
        listar: async (filtro, inativos) => {
          const r = await api.listar_pessoas(papel, filtro, inativos);
          return r && r.ok ? { ...r, registros: r.pessoas || [] } : r;
        },
        obter: async (id) => {
          const r = await api.obter_pessoa(id);
          return r && r.ok ? { ...r, registro: r.pessoa } : r;
        },
        // O limite de crédito é lido pelo sistema com a vírgula trocada por ponto, sem regra de
        // milhar: a página manda "1234.56" para que "1.234,56" digitado valha o que parece.
        salvar: (dados) => api.salvar_pessoa({ ...dados, limite_credito: numeroParaPonto(dados.limite_credito) }),
        definirAtivo: (id, ativo) => api.definir_ativo_pessoa(id, ativo),
        excluir: (id) => api.excluir_pessoa(id),
      });
    },
  });
}
