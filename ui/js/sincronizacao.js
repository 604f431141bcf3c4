// Tela da sincronização com o servidor central: o painel de estado (última rodada, linhas
// pendentes por tabela, último erro), "Sincronizar agora" com o progresso que o sistema avisa
// pelo evento "quelta:progresso-sincronizacao" e "Testar" a conexão configurada. Os campos da
// conexão ficam no grupo de configuração "sincronizacao" (Sistema → Configurações →
// Sincronização), desenhados pelo esquema que a ponte serve; aqui só se usa o que foi gravado.
// Com intervalo_minutos e a sincronização ativa, a própria página roda a rodada de tempos em
// tempos enquanto há alguém conectado (o sistema não tem temporizador próprio).
import { api, mensagemDeErro } from './api.js';
import { avisar, chamarSeguro } from './avisos.js';
import { elemento, ocupado } from './dom.js';
import { dataHoraBR, numero } from './formato.js';
import { registrarTela } from './telas.js';

function cartao(titulo, ...filhos) {
  return elemento('section', { classe: 'cartao cartao-secao' },
    elemento('h3', { classe: 'form-secao-titulo', texto: titulo }), ...filhos);
}

function nota(el, texto, aviso = false) {
  el.textContent = texto || '';
  el.hidden = !texto;
  el.className = 'mensagem-erro' + (aviso ? ' mensagem-aviso' : '');
}

function linhaEstado(rotulo, id) {
  const valor = elemento('dd', { id, style: 'margin:0 0 8px 0;font-weight:600' });
  return { el: [elemento('dt', { classe: 'subtitulo', texto: rotulo }), valor], valor };
}

async function montar(conteudo) {
  conteudo.append(elemento('div', { classe: 'pagina-titulo' },
    elemento('h1', { id: 'tela-titulo', texto: 'Sincronização' }),
    elemento('p', { classe: 'subtitulo', texto: 'Troca dos dados desta empresa com o servidor central. ' +
      'O endereço e a senha ficam em Sistema → Configurações → Sincronização.' })));

  const servidor = linhaEstado('Servidor', 'sinc-servidor');
  const ultima = linhaEstado('Última sincronização', 'sinc-ultima');
  const pendentes = linhaEstado('Linhas pendentes', 'sinc-pendentes');
  const erroUltimo = elemento('p', { id: 'sinc-ultimo-erro', role: 'status', hidden: true });
  const porTabela = elemento('tbody', { id: 'sinc-pendentes-tabelas' });
  const painel = cartao('Estado',
    elemento('dl', { style: 'display:grid;grid-template-columns:200px 1fr;margin:0' },
      ...servidor.el, ...ultima.el, ...pendentes.el),
    erroUltimo,
    elemento('table', { id: 'sinc-tabela-pendentes', classe: 'tabela', style: 'margin-top:8px' },
      elemento('thead', {}, elemento('tr', {}, elemento('th', { texto: 'Tabela' }),
        elemento('th', { classe: 'numero', texto: 'Pendentes' }))), porTabela));

  async function carregar() {
    const e = await chamarSeguro(api.estado_sincronizacao());
    if (!e.ok) { nota(erroUltimo, mensagemDeErro(e)); return e; }
    servidor.valor.textContent = e.configurado
      ? `${e.servidor}${e.dispositivo ? ' — terminal ' + e.dispositivo : ''}${e.ativo ? '' : ' (desativada)'}`
      : 'Não configurado';
    ultima.valor.textContent = e.ultima_sincronizacao ? dataHoraBR(e.ultima_sincronizacao) : 'Nunca';
    pendentes.valor.textContent = numero(e.pendentes, 0, 0);
    nota(erroUltimo, e.ultimo_erro ? 'Último erro: ' + e.ultimo_erro : '');
    porTabela.replaceChildren(...Object.entries(e.pendentes_por_tabela || {}).map(([t, n]) =>
      elemento('tr', { 'data-tabela': t }, elemento('td', { texto: t }),
        elemento('td', { classe: 'numero', texto: numero(n, 0, 0) }))));
    painel.querySelector('#sinc-tabela-pendentes').hidden = !porTabela.children.length;
    return e;
  }

  const resultado = elemento('p', { id: 'sinc-resultado', role: 'alert', hidden: true });
  const progresso = elemento('progress', { id: 'sinc-progresso', hidden: true, style: 'width:100%;height:14px;margin-top:12px' });
  const fase = elemento('p', { id: 'sinc-fase', classe: 'subtitulo', hidden: true });
  const aoProgredir = (ev) => {
    const d = ev.detail || {};
    fase.hidden = false;
    fase.textContent = `${d.fase === 'envio' ? 'Enviando' : 'Recebendo'}: ${d.tabela} (${numero(d.linhas, 0, 0)} linhas)`;
  };
  const sincronizar = elemento('button', { type: 'button', id: 'sinc-agora', classe: 'botao botao-primario', texto: 'Sincronizar agora' });
  const testar = elemento('button', { type: 'button', id: 'sinc-testar', classe: 'botao botao-secundario', texto: 'Testar' });

  sincronizar.addEventListener('click', async () => {
    nota(resultado, '');
    progresso.hidden = false;
    progresso.removeAttribute('value');  // sem total conhecido: barra indeterminada
    document.addEventListener('quelta:progresso-sincronizacao', aoProgredir);
    const r = await ocupado(sincronizar, 'Sincronizando…', () => chamarSeguro(api.sincronizar()))
      .finally(() => document.removeEventListener('quelta:progresso-sincronizacao', aoProgredir));
    progresso.hidden = true;
    fase.hidden = true;
    if (r.ok) {
      const resto = r.restam_pendentes ? ` Ainda restam ${numero(r.restam_pendentes, 0, 0)} pendentes para a próxima rodada.` : '';
      nota(resultado, `Sincronizado: ${numero(r.enviados, 0, 0)} enviados, ${numero(r.recebidos, 0, 0)} recebidos.${resto}`, true);
      avisar('Sincronização concluída.', 'sucesso');
    } else if (!r.requer_login) {
      nota(resultado, mensagemDeErro(r));
    }
    await carregar();
  });
  testar.addEventListener('click', async () => {
    nota(resultado, '');
    const r = await ocupado(testar, 'Testando…', () => chamarSeguro(api.testar_sincronizacao()));
    if (r.ok) nota(resultado, `${r.mensagem} ${r.versao} em ${r.servidor}; ${numero(r.registros_no_servidor, 0, 0)} registros no servidor.`, true);
    else if (!r.requer_login) nota(resultado, mensagemDeErro(r));
  });

  conteudo.append(painel, cartao('Sincronizar', progresso, fase, resultado,
    elemento('div', { classe: 'config-rodape' }, testar, sincronizar)));
  const e = await carregar();
  agendar(e);
}

// Rodada automática da página: uma por intervalo_minutos, só com a sincronização ativa.
let temporizador = null;
function agendar(e) {
  if (temporizador || !e || !e.ok || !e.configurado || !e.ativo) return;
  const minutos = Math.max(1, Number(e.intervalo_minutos) || 5);
  temporizador = setInterval(async () => {
    const r = await chamarSeguro(api.sincronizar());
    if (r.requer_login) { clearInterval(temporizador); temporizador = null; }
  }, minutos * 60000);
}

registrarTela({ id: 'sincronizacao', titulo: 'Sincronização', grupo: 'Sistema', montar });
