// Agenda dos compromissos por dia e por semana: os do cadastro de compromissos, entre eles os que
// as ordens de serviço feitas no endereço do cliente mantêm (a ordem manda neles). A data de
// cada compromisso é a do vencimento gravado (dia em UTC, como as datas são guardadas).
import { api, mensagemDeErro } from './api.js';
import { chamarSeguro, respostaOk } from './avisos.js';
import { elemento } from './dom.js';
import { dataBR } from './formato.js';
import { cabecalho, selo } from './sistema.js';
import { registrarTela } from './telas.js';

const DIAS = ['Domingo', 'Segunda', 'Terça', 'Quarta', 'Quinta', 'Sexta', 'Sábado'];
const iso = (d) => d.toISOString().slice(0, 10);
const somarDias = (d, n) => new Date(d.getTime() + n * 86400000);
// Segunda-feira da semana do dia (as datas aqui são meia-noite UTC).
const inicioDaSemana = (d) => somarDias(d, -((d.getUTCDay() + 6) % 7));

function cartaoCompromisso(c) {
  return elemento('li', { classe: 'agenda-item' + (c.concluido ? ' agenda-feito' : ''), 'data-id': c.id },
    elemento('strong', { texto: c.titulo }), ' ',
    selo(c.categoria, c.categoria === 'Serviço' ? 'ativo' : 'inativo'),
    c.concluido ? selo('Concluído', 'ativo') : null);
}

async function montarAgenda(conteudo) {
  const hoje = new Date(iso(new Date()) + 'T00:00:00Z');
  const estado = { dia: hoje, modo: 'semana', itens: [] };
  const rotulo = elemento('span', { id: 'agenda-periodo', classe: 'agenda-periodo' });
  const corpo = elemento('div', { id: 'agenda-corpo' });
  const botao = (id, texto, fazer) => elemento('button', { type: 'button', id, classe: 'botao botao-secundario botao-pequeno', texto, aoClick: fazer });
  const modo = elemento('select', { id: 'agenda-modo', 'aria-label': 'Visão' },
    elemento('option', { value: 'dia', texto: 'Dia' }), elemento('option', { value: 'semana', texto: 'Semana', selected: true }));
  const passo = () => (estado.modo === 'dia' ? 1 : 7);
  const desenhar = () => {
    const dias = estado.modo === 'dia' ? [estado.dia]
      : Array.from({ length: 7 }, (_, i) => somarDias(inicioDaSemana(estado.dia), i));
    rotulo.textContent = dias.length === 1 ? `${DIAS[dias[0].getUTCDay()]}, ${dataBR(iso(dias[0]))}`
      : `${dataBR(iso(dias[0]))} a ${dataBR(iso(dias[6]))}`;
    corpo.replaceChildren(elemento('div', { classe: 'agenda-grade agenda-visao-' + estado.modo },
      ...dias.map((d) => {
        const doDia = estado.itens.filter((c) => String(c.data_vencimento || '').slice(0, 10) === iso(d));
        return elemento('section', { classe: 'cartao agenda-dia' + (iso(d) === iso(hoje) ? ' agenda-hoje' : ''), 'data-dia': iso(d) },
          elemento('h3', { texto: `${DIAS[d.getUTCDay()]} ${dataBR(iso(d))}` }),
          doDia.length ? elemento('ul', { classe: 'agenda-lista' }, ...doDia.map(cartaoCompromisso))
            : elemento('p', { classe: 'subtitulo', texto: 'Nenhum compromisso.' }));
      })));
  };
  modo.addEventListener('change', () => { estado.modo = modo.value; desenhar(); });
  conteudo.append(cabecalho('Agenda', 'Compromissos por dia ou semana, com os serviços agendados das ordens de serviço.'),
    elemento('div', { classe: 'barra-filtros' },
      botao('agenda-anterior', '‹', () => { estado.dia = somarDias(estado.dia, -passo()); desenhar(); }),
      botao('agenda-hoje', 'Hoje', () => { estado.dia = hoje; desenhar(); }),
      botao('agenda-proximo', '›', () => { estado.dia = somarDias(estado.dia, passo()); desenhar(); }),
      modo, rotulo),
    corpo);
  const r = await chamarSeguro(api.listar_cadastro('compromissos', '', false));
  if (!respostaOk(r)) {
    if (!r.requer_login && !r.sem_permissao) corpo.replaceChildren(elemento('p', { classe: 'mensagem-erro', texto: mensagemDeErro(r) }));
    return;
  }
  estado.itens = r.registros;
  desenhar();
}

registrarTela({
  id: 'agenda',
  titulo: 'Agenda',
  grupo: 'Contratos',
  acao: 'cadastro:compromissos',
  montar: montarAgenda,
});
