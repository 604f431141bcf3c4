// Apurações fiscais do mês: a apuração de ICMS com o fechamento da competência (os números
// gravados passam o saldo credor ao mês seguinte) e os resumos da EFD — ICMS, CIAP e
// EFD-Contribuições (PIS/COFINS). Os bens do CIAP são o cadastro "bens_imobilizados".
import { api, mensagemDeErro } from './api.js';
import { avisar, chamarSeguro, respostaOk } from './avisos.js';
import { elemento, ocupado } from './dom.js';
import { dataBR, moeda } from './formato.js';
import { confirmar } from './modal.js';
import { cabecalho, cartaoNumero, selo, tabela } from './sistema.js';
import { telaPermitida } from './menu.js';
import { registrarTela } from './telas.js';

const MESES = ['Janeiro', 'Fevereiro', 'Março', 'Abril', 'Maio', 'Junho', 'Julho', 'Agosto', 'Setembro',
  'Outubro', 'Novembro', 'Dezembro'];

// Mês e ano da competência; começa no mês anterior ao de hoje, o que se apura normalmente.
function seletorCompetencia(prefixo) {
  const hoje = new Date();
  const anterior = new Date(hoje.getFullYear(), hoje.getMonth() - 1, 1);
  const mes = elemento('select', { id: prefixo + '-mes', 'aria-label': 'Mês' },
    ...MESES.map((m, i) => elemento('option', { value: String(i + 1), texto: m })));
  mes.value = String(anterior.getMonth() + 1);
  const ano = elemento('input', { id: prefixo + '-ano', type: 'number', min: '2000', max: '2100', 'aria-label': 'Ano',
    value: String(anterior.getFullYear()) });
  return { mes, ano, campos: [elemento('label', { for: prefixo + '-mes', texto: 'Competência' }), mes, ano] };
}

const erroNa = (el, r) => el.replaceChildren(elemento('p', { classe: 'mensagem-erro', role: 'alert', texto: mensagemDeErro(r) }));

const numeros = (id, cartoes) => elemento('div', { classe: 'painel-numeros', id },
  ...cartoes.map(([chave, rotulo, valor]) => cartaoNumero(id + '-' + chave, rotulo, moeda(valor))));

function situacaoIcms(r) {
  return r.fechada
    ? selo('Fechada' + (r.data_fechamento ? ' em ' + dataBR(r.data_fechamento) : ''), 'ativo')
    : selo('Aberta', 'inativo');
}

function quadroIcms(r) {
  return [
    elemento('p', { classe: 'apuracao-situacao', id: 'icms-situacao' }, 'Competência ' + r.competencia + ' ', situacaoIcms(r)),
    numeros('icms', [
      ['debitos', 'Débitos (saídas)', r.total_debitos],
      ['entradas', 'Créditos das entradas', r.creditos_entradas],
      ['ciap', 'Crédito CIAP', r.credito_ciap],
      ['anterior', 'Saldo credor anterior', r.saldo_credor_anterior],
      ['creditos', 'Total de créditos', r.total_creditos],
    ]),
    numeros('icms-resultado', [
      ['recolher', 'ICMS a recolher', r.icms_a_recolher],
      ['transportar', 'Saldo credor a transportar', r.saldo_credor_transportar],
    ]),
  ];
}

const SELO_CIAP = { Apropriando: 'ativo', Encerrado: 'alerta', 'Fora da janela': 'inativo' };

function quadroCiap(r) {
  return [
    numeros('ciap', [['total', 'Crédito CIAP do mês (' + r.competencia + ')', r.total_credito_mes]]),
    tabela('ciap-linhas', [
      ['Bem', (l) => l.descricao, 'col-principal'],
      ['Entrada', (l) => dataBR(l.data_entrada)],
      ['ICMS a creditar', (l) => moeda(l.valor_icms_credito), 'numero'],
      ['Parcela', (l) => l.parcela_atual + '/' + l.numero_parcelas, 'numero'],
      ['Crédito do mês', (l) => moeda(l.credito_mes), 'numero'],
      ['Situação', (l) => selo(l.situacao, SELO_CIAP[l.situacao] || 'inativo')],
    ], r.linhas, { vazio: 'Nenhum bem ativo no CIAP. Cadastre os bens em Fiscal › Bens do imobilizado.' }),
  ];
}

function quadroContribuicoes(r) {
  return [
    numeros('contrib', [['receita', 'Receita bruta (' + r.competencia + ')', r.receita_bruta]]),
    numeros('contrib-pis', [
      ['pis-debito', 'PIS débito', r.pis_debito], ['pis-credito', 'PIS crédito', r.pis_credito],
      ['pis-recolher', 'PIS a recolher', r.pis_a_recolher]]),
    numeros('contrib-cofins', [
      ['cofins-debito', 'COFINS débito', r.cofins_debito], ['cofins-credito', 'COFINS crédito', r.cofins_credito],
      ['cofins-recolher', 'COFINS a recolher', r.cofins_a_recolher]]),
    numeros('contrib-total', [['total', 'Total a recolher', r.total_a_recolher]]),
  ];
}

async function montarApuracaoIcms(conteudo) {
  const comp = seletorCompetencia('apuracao');
  const resultado = elemento('section', { id: 'apuracao-resultado', classe: 'cartao cartao-secao', 'aria-live': 'polite' });
  const calcular = elemento('button', { id: 'apuracao-calcular', classe: 'botao', texto: 'Apurar' });
  const fechar = elemento('button', { id: 'apuracao-fechar', classe: 'botao botao-primario', texto: 'Fechar apuração', hidden: true });
  let atual = null;
  function mostrar(r) {
    atual = r;
    resultado.replaceChildren(...quadroIcms(r));
    fechar.hidden = !!r.fechada;
    fechar.textContent = 'Fechar apuração de ' + r.competencia;
  }
  async function apurar() {
    const r = await chamarSeguro(api.efd('icms', comp.ano.value, comp.mes.value));
    if (!respostaOk(r)) {
      atual = null;
      fechar.hidden = true;
      return erroNa(resultado, r);
    }
    mostrar(r);
  }
  calcular.addEventListener('click', () => ocupado(calcular, 'Apurando…', apurar));
  for (const c of [comp.mes, comp.ano]) c.addEventListener('change', apurar);
  fechar.addEventListener('click', async () => {
    if (!atual) return;
    const { ano, mes, competencia } = atual;
    const sim = await confirmar({
      titulo: 'Fechar apuração',
      mensagem: `Fechar a apuração de ${competencia}? Os valores ficam gravados, o saldo credor passa ao mês seguinte e o mês não reabre.`,
      textoConfirmar: 'Fechar',
    });
    if (!sim) return;
    await ocupado(fechar, 'Fechando…', async () => {
      const r = await chamarSeguro(api.fechar_apuracao_icms(ano, mes));
      if (!respostaOk(r, { avisarErro: true })) return;
      mostrar(r);
      avisar('Apuração de ' + r.competencia + ' fechada.', 'sucesso');
    });
  });
  conteudo.append(
    cabecalho('Apuração de ICMS', 'Débitos das notas de saída contra os créditos das entradas escrituradas, do CIAP e do saldo credor do último mês fechado.'),
    elemento('section', { classe: 'cartao cartao-secao apuracao-filtros' }, ...comp.campos, calcular, fechar),
    resultado);
  await apurar();
}

const RELATORIOS = [
  ['icms', 'Apuração de ICMS', quadroIcms],
  ['ciap', 'CIAP — crédito do imobilizado', quadroCiap],
  ['contribuicoes', 'EFD-Contribuições (PIS/COFINS)', quadroContribuicoes],
];

async function montarEfd(conteudo, contexto) {
  const comp = seletorCompetencia('efd');
  // Só os resumos que o operador pode ver (cada um tem a sua permissão).
  const permitidos = RELATORIOS.filter(([v]) => telaPermitida({ acao: 'efd:' + v }, contexto && contexto.status));
  const relatorio = elemento('select', { id: 'efd-relatorio', 'aria-label': 'Resumo' },
    ...permitidos.map(([v, rotulo]) => elemento('option', { value: v, texto: rotulo })));
  const resultado = elemento('section', { id: 'efd-resultado', classe: 'cartao cartao-secao', 'aria-live': 'polite' });
  let pedido = 0;
  async function mostrar() {
    const meu = ++pedido;
    const escolhido = relatorio.value;
    const r = await chamarSeguro(api.efd(escolhido, comp.ano.value, comp.mes.value));
    if (meu !== pedido) return;
    resultado.dataset.relatorio = escolhido;
    if (!respostaOk(r)) return erroNa(resultado, r);
    resultado.replaceChildren(...RELATORIOS.find(([v]) => v === escolhido)[2](r));
  }
  for (const c of [relatorio, comp.mes, comp.ano]) c.addEventListener('change', mostrar);
  conteudo.append(
    cabecalho('Resumos EFD', 'Os números do mês para a escrituração: apuração de ICMS, CIAP e PIS/COFINS.'),
    elemento('section', { classe: 'cartao cartao-secao apuracao-filtros' }, relatorio, ...comp.campos),
    resultado);
  await mostrar();
}

registrarTela({ id: 'apuracao_icms', titulo: 'Apuração de ICMS', grupo: 'Fiscal', acao: 'efd:icms', montar: (c) => montarApuracaoIcms(c) });
registrarTela({ id: 'efd', titulo: 'Resumos EFD', grupo: 'Fiscal', acao: ['efd:icms', 'efd:ciap', 'efd:contribuicoes'], montar: (c, contexto) => montarEfd(c, contexto) });
