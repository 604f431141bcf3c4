// Pessoas: uma lista por papel (clientes, fornecedores ...) sobre a mesma tabela e um formulário
// com papéis, telefones, e-mails e endereços. O sistema não manda esquema de pessoas; a descrição
// abaixo tem a mesma forma dos esquemas dos cadastros e passa pelo mesmo formulário genérico.
import { api } from './api.js';
import { documento, numeroParaPonto } from './formato.js';
import { montarLista } from './lista.js';
import { registrarTela } from './telas.js';

const PAPEIS = [
  ['cliente', 'e_cliente', 'Cliente'],
  ['fornecedor', 'e_fornecedor', 'Fornecedor'],
  ['vendedor', 'e_vendedor', 'Vendedor'],
  ['transportadora', 'e_transportadora', 'Transportadora'],
  ['operador', 'e_operador', 'Operador'],
  ['funcionario', 'e_funcionario', 'Funcionário'],
  ['tecnico', 'e_tecnico', 'Técnico'],
  ['administrador', 'e_administrador', 'Administrador'],
];

// papel, título da tela, rótulo do menu, singular.
const TELAS = [
  ['cliente', 'Gerenciar Clientes', 'Clientes', 'Cliente'],
  ['fornecedor', 'Gerenciar Fornecedores', 'Fornecedores', 'Fornecedor'],
  ['vendedor', 'Gerenciar Vendedores', 'Vendedores', 'Vendedor'],
  ['funcionario', 'Gerenciar Funcionários', 'Funcionários', 'Funcionário'],
  ['transportadora', 'Gerenciar Transportadoras', 'Transportadoras', 'Transportadora'],
  ['tecnico', 'Gerenciar Técnicos', 'Técnicos', 'Técnico'],
];

const op = (valor, rotulo) => ({ valor, rotulo });

const CAMPOS = [
  { nome: 'nome_razao_social', rotulo: 'Nome / Razão Social', obrigatorio: true, largura: 2 },
  { nome: 'apelido_nome_fantasia', rotulo: 'Apelido / Nome fantasia', largura: 2 },
  { nome: 'cpf_cnpj', rotulo: 'CPF / CNPJ', formatar: documento },
  { nome: 'ie_rg', rotulo: 'IE / RG' },
  { nome: 'aniversario', rotulo: 'Aniversário / Fundação', tipo: 'data' },
  { nome: 'limite_credito', rotulo: 'Limite de crédito', tipo: 'moeda' },
  { nome: 'pessoa_fisica', rotulo: 'Pessoa física', tipo: 'booleano', padrao: true },
  { nome: 'estrangeiro', rotulo: 'Estrangeiro', tipo: 'booleano' },
  { nome: 'ativo', rotulo: 'Ativo', tipo: 'booleano', padrao: true },
  ...PAPEIS.map(([, campo, rotulo]) => ({ nome: campo, rotulo, tipo: 'booleano', secao: 'Papéis' })),
  {
    nome: 'tipo_contribuinte', rotulo: 'Contribuinte do ICMS', tipo: 'select', secao: 'Fiscal', padrao: 0,
    opcoes: [op('0', 'Não informado'), op('1', '1 — Contribuinte do ICMS'), op('2', '2 — Contribuinte isento'), op('9', '9 — Não contribuinte')],
  },
  {
    nome: 'regime_tributario', rotulo: 'Regime tributário', tipo: 'select', secao: 'Fiscal', padrao: 1,
    opcoes: [op('1', '1 — Simples Nacional'), op('2', '2 — Simples Nacional, excesso'), op('3', '3 — Regime Normal')],
  },
  { nome: 'inscricao_municipal', rotulo: 'Inscrição municipal', secao: 'Fiscal' },
  { nome: 'suframa', rotulo: 'SUFRAMA', secao: 'Fiscal' },
  { nome: 'cnae', rotulo: 'CNAE', secao: 'Fiscal' },
  { nome: 'natureza_juridica', rotulo: 'Natureza jurídica', secao: 'Fiscal' },
  { nome: 'rntrc', rotulo: 'RNTRC (transportadoras)', secao: 'Fiscal' },
  { nome: 'website', rotulo: 'Site', secao: 'Observações', largura: 2 },
  { nome: 'observacoes', rotulo: 'Observações', tipo: 'textarea', secao: 'Observações', largura: 2 },
].map((c) => ({ tipo: 'texto', secao: 'Geral', ...c }));

const FILHOS = [
  {
    nome: 'telefones', rotulo: 'Telefones',
    campos: [
      { nome: 'numero', rotulo: 'Número', tipo: 'texto' },
      { nome: 'tipo', rotulo: 'Tipo', tipo: 'select', padrao: 'Celular', opcoes: ['Celular', 'Comercial', 'Residencial', 'WhatsApp', 'Recado'].map((t) => op(t, t)) },
      { nome: 'descricao', rotulo: 'Descrição', tipo: 'texto' },
    ],
  },
  {
    nome: 'emails', rotulo: 'E-mails',
    campos: [
      { nome: 'endereco', rotulo: 'E-mail', tipo: 'texto' },
      { nome: 'tipo', rotulo: 'Tipo', tipo: 'select', padrao: 'Comercial', opcoes: ['Comercial', 'Pessoal', 'Financeiro', 'NFe'].map((t) => op(t, t)) },
      { nome: 'descricao', rotulo: 'Descrição', tipo: 'texto' },
    ],
  },
  {
    nome: 'enderecos', rotulo: 'Endereços',
    campos: [
      { nome: 'tipo', rotulo: 'Tipo', tipo: 'select', padrao: 'Padrao', opcoes: [op('Padrao', 'Padrão'), op('Entrega', 'Entrega'), op('Cobranca', 'Cobrança')] },
      { nome: 'cep', rotulo: 'CEP', tipo: 'texto' },
      { nome: 'logradouro', rotulo: 'Logradouro', tipo: 'texto' },
      { nome: 'numero', rotulo: 'Número', tipo: 'texto' },
      { nome: 'complemento', rotulo: 'Complemento', tipo: 'texto' },
      { nome: 'bairro', rotulo: 'Bairro', tipo: 'texto' },
      { nome: 'cidade', rotulo: 'Cidade', tipo: 'texto' },
      { nome: 'uf', rotulo: 'UF', tipo: 'texto' },
      { nome: 'cod_municipal', rotulo: 'IBGE', tipo: 'texto' },
    ],
  },
];

const COLUNAS = [
  { nome: 'nome_razao_social', rotulo: 'Nome / Razão social' },
  { nome: 'cpf_cnpj', rotulo: 'CPF / CNPJ', formatar: documento },
  { nome: 'telefone', rotulo: 'Telefone' },
  { nome: 'cidade_uf', rotulo: 'Cidade / UF' },
  { nome: 'papeis', rotulo: 'Papéis' },
];

for (const [papel, titulo, menu, singular] of TELAS) {
  registrarTela({
    id: 'pessoas:' + papel,
    titulo: menu,
    grupo: 'Cadastros',
    acao: 'pessoas:' + papel,
    montar(conteudo) {
      montarLista(conteudo, {
        titulo,
        singular,
        campoRotulo: 'nome_razao_social',
        campos: CAMPOS,
        colunas: COLUNAS,
        filhos: FILHOS,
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
