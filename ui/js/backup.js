// Tela de backup: fazer um backup agora (com a barra de progresso que o sistema avisa pelo
// evento "quelta:progresso-backup"), a lista dos backups feitos, a restauração com confirmação
// e cópia de segurança, e o agendamento (os campos vêm do esquema do grupo agendamento_backup;
// gravar cria as tarefas no agendador do sistema).
import { api, mensagemDeErro } from './api.js';
import { avisar, chamarSeguro, respostaOk } from './avisos.js';
import { criarCampo, ErroCampo, novasFontes } from './campos.js';
import { elemento, ocupado } from './dom.js';
import { dataHoraBR, numero } from './formato.js';
import { confirmar } from './modal.js';
import { registrarTela } from './telas.js';

const AGENDAMENTO = 'agendamento_backup';

function secao(titulo, ...filhos) {
  return elemento('section', { classe: 'cartao cartao-secao' },
    elemento('h3', { classe: 'form-secao-titulo', texto: titulo }), ...filhos);
}

function mensagem(el, texto, tipo = 'erro') {
  el.textContent = texto || '';
  el.hidden = !texto;
  el.classList.add('mensagem-erro');
  el.classList.toggle('mensagem-aviso', tipo === 'aviso');
  el.dataset.tipo = tipo;
  // Sucesso no verde dos selos "Ativo" (a folha de estilos só tem erro e aviso).
  el.style.background = tipo === 'sucesso' ? '#E6F4EA' : '';
  el.style.color = tipo === 'sucesso' ? '#1E7B34' : '';
}

// Pasta pelo diálogo do sistema; null quando o operador desistiu.
async function escolherPasta(erro) {
  const r = await chamarSeguro(api.escolher_diretorio());
  if (r.ok) return r.caminho;
  if (!r.cancelado) mensagem(erro, mensagemDeErro(r));
  return null;
}

function montarBackupAgora(aoTerminar) {
  const pasta = elemento('input', { id: 'backup-pasta', type: 'text', spellcheck: 'false', autocomplete: 'off',
    placeholder: 'Pasta "backups" dos dados do sistema' });
  const erro = elemento('p', { id: 'backup-erro', role: 'alert', hidden: true });
  const progresso = elemento('progress', { id: 'backup-progresso', max: 100, value: 0, hidden: true,
    style: 'width:100%;height:14px;margin-top:12px' });
  const executar = elemento('button', { type: 'button', id: 'backup-executar', classe: 'botao botao-primario', texto: 'Fazer backup agora' });
  const escolher = elemento('button', { type: 'button', classe: 'botao botao-secundario', id: 'backup-escolher', texto: 'Escolher pasta…',
    style: 'white-space:nowrap;flex:0 0 auto',
    aoClick: async () => { const p = await escolherPasta(erro); if (p) pasta.value = p; } });

  const aoProgredir = (e) => {
    const { copiadas, total } = e.detail || {};
    if (total > 0) progresso.value = Math.round((copiadas * 100) / total);
  };
  executar.addEventListener('click', async () => {
    mensagem(erro, '');
    progresso.value = 0;
    progresso.hidden = false;
    document.addEventListener('quelta:progresso-backup', aoProgredir);
    const r = await ocupado(executar, 'Fazendo backup…', () => chamarSeguro(api.executar_backup(pasta.value.trim())))
      .finally(() => document.removeEventListener('quelta:progresso-backup', aoProgredir));
    if (r.ok) {
      progresso.value = 100;
      mensagem(erro, `${r.mensagem} (${numero(r.tamanho_bytes / 1048576, 2, 2)} MB).`, 'sucesso');
      avisar('Backup gerado.', 'sucesso');
    } else {
      progresso.hidden = true;
      if (!r.requer_login) mensagem(erro, mensagemDeErro(r));
    }
    aoTerminar();
  });
  return secao('Fazer backup agora',
    elemento('div', { classe: 'grade-campos' },
      elemento('div', { classe: 'campo-form largura-2' },
        elemento('label', { for: 'backup-pasta' }, elemento('span', { classe: 'campo-rotulo', texto: 'Pasta de destino (vazia: a pasta padrão)' })),
        elemento('div', { style: 'display:flex;gap:8px' }, pasta, escolher))),
    progresso, erro,
    elemento('div', { classe: 'config-rodape' }, executar));
}

const separador = (c) => Math.max(c.lastIndexOf('/'), c.lastIndexOf('\\'));
const nomeDoArquivo = (c) => String(c || '').slice(separador(String(c || '')) + 1);
const pastaDoArquivo = (c) => String(c || '').slice(0, Math.max(separador(String(c || '')), 0));

function montarHistorico() {
  const corpo = elemento('tbody');
  const erro = elemento('p', { id: 'backup-restauracao', role: 'alert', hidden: true });
  const deArquivo = elemento('button', { type: 'button', id: 'backup-restaurar-arquivo', classe: 'botao botao-secundario',
    texto: 'Restaurar de um arquivo…', aoClick: () => restaurar('') });

  async function restaurar(caminho) {
    const qual = caminho ? `o backup ${caminho}` : 'um arquivo de backup que você vai escolher';
    const sim = await confirmar({
      titulo: 'Restaurar backup',
      mensagem: `Restaurar ${qual}? Os dados atuais deste banco serão substituídos pelos do backup. ` +
        'Antes, uma cópia de segurança do banco atual é guardada na pasta dele.',
      textoConfirmar: 'Restaurar',
    });
    if (!sim) return;
    mensagem(erro, '');
    const r = await chamarSeguro(api.restaurar_backup(caminho));
    if (r.ok) {
      mensagem(erro, `Backup restaurado de ${r.restaurado_de} (${r.tabelas} tabelas). Cópia de segurança do banco anterior: ` +
        `${r.copia_seguranca}. ${r.reiniciar ? 'Feche e abra o sistema de novo para continuar.' : ''}`, 'aviso');
      avisar('Backup restaurado. Reinicie o sistema.', 'alerta');
    } else if (!r.cancelado && !r.requer_login) {
      mensagem(erro, mensagemDeErro(r));
    }
  }

  async function carregar() {
    const r = await chamarSeguro(api.listar_backups());
    if (!respostaOk(r, { avisarErro: true })) return;
    const linhas = (r.backups || []).map((b) => elemento('tr', { 'data-caminho': b.caminho_arquivo },
      elemento('td', { texto: dataHoraBR(b.data_hora) }),
      // O nome do arquivo em destaque e a pasta embaixo, quebrando onde precisar: caminhos longos
      // não empurram a situação e as ações para fora da tabela.
      elemento('td', { classe: 'col-principal', title: b.caminho_arquivo, style: 'word-break:break-all' },
        nomeDoArquivo(b.caminho_arquivo),
        elemento('div', { classe: 'subtitulo', style: 'font-weight:400;font-size:12px', texto: pastaDoArquivo(b.caminho_arquivo) })),
      elemento('td', { classe: 'numero', texto: b.sucesso ? numero(b.tamanho_mb, 2, 2) : '—' }),
      elemento('td', {}, elemento('span', {
        classe: 'selo ' + (b.sucesso && b.existe ? 'selo-ativo' : 'selo-inativo'),
        texto: !b.sucesso ? 'Falhou' : (b.existe ? 'Disponível' : 'Arquivo removido'),
        title: b.mensagem,
      })),
      elemento('td', { classe: 'col-acoes' }, b.sucesso && b.existe
        ? elemento('button', { type: 'button', classe: 'botao-acao acao-restaurar', texto: 'Restaurar',
          aoClick: () => restaurar(b.caminho_arquivo) })
        : null)));
    corpo.replaceChildren(...(linhas.length ? linhas : [elemento('tr', { classe: 'lista-vazia' },
      elemento('td', { colspan: 5, texto: 'Nenhum backup feito por aqui ainda.' }))]));
  }

  const el = secao('Backups feitos',
    elemento('div', { classe: 'tabela-caixa' },
      elemento('table', { classe: 'tabela', id: 'backup-lista' },
        elemento('thead', {}, elemento('tr', {},
          elemento('th', { texto: 'Data' }), elemento('th', { texto: 'Arquivo' }),
          elemento('th', { classe: 'numero', texto: 'Tamanho (MB)' }), elemento('th', { texto: 'Situação' }),
          elemento('th', { classe: 'col-acoes', texto: 'Ações' }))),
        corpo)),
    erro,
    elemento('div', { classe: 'config-rodape' }, deArquivo));
  return { el, carregar };
}

async function montarAgendamento() {
  const [esquema, lidos] = await Promise.all([
    chamarSeguro(api.esquema_configuracao(AGENDAMENTO)), chamarSeguro(api.ler_configuracao(AGENDAMENTO))]);
  if (!esquema.ok || !lidos.ok) {
    if (lidos.sem_permissao) return secao('Agendamento', elemento('p', { classe: 'subtitulo', texto: mensagemDeErro(lidos) }));
    return null;
  }
  const fontes = novasFontes();
  if (Array.isArray(esquema.dias_semana)) fontes.diasSemana = esquema.dias_semana;
  const erro = elemento('p', { id: 'agendamento-erro', role: 'alert', hidden: true });
  const controles = esquema.campos.map((c) => criarCampo(c, fontes));
  const definirTudo = (dados) => { for (const c of controles) c.definir(dados[c.campo.nome] ?? null); };
  definirTudo(lidos.dados || {});
  const pasta = controles.find((c) => c.campo.tipo === 'diretorio');
  if (pasta) {
    pasta.el.append(elemento('button', { type: 'button', classe: 'link-botao', id: 'agendamento-escolher', texto: 'Escolher pasta…',
      aoClick: async () => { const p = await escolherPasta(erro); if (p) pasta.definir(p); } }));
  }
  const salvar = elemento('button', { type: 'submit', id: 'agendamento-salvar', classe: 'botao botao-primario', texto: 'Salvar agendamento' });
  const form = elemento('form', { id: 'form-agendamento', novalidate: true, autocomplete: 'off' },
    elemento('div', { classe: 'grade-campos' }, ...controles.map((c) => c.el)), erro,
    elemento('div', { classe: 'config-rodape' }, salvar));
  form.addEventListener('submit', async (e) => {
    e.preventDefault();
    mensagem(erro, '');
    const dados = {};
    try {
      for (const c of controles) if (!c.somenteLeitura) dados[c.campo.nome] = c.ler();
    } catch (falha) {
      if (falha instanceof ErroCampo) { mensagem(erro, falha.message); return; }
      throw falha;
    }
    const r = await ocupado(salvar, 'Salvando…', () => chamarSeguro(api.salvar_configuracao(AGENDAMENTO, dados)));
    if (!r.ok) {
      if (!r.requer_login && !r.sem_permissao) mensagem(erro, mensagemDeErro(r));
      return;
    }
    // Relido: os horários voltam como o agendador os recebeu (HH:MM).
    const gravado = await chamarSeguro(api.ler_configuracao(AGENDAMENTO));
    const atual = gravado.ok ? gravado.dados : dados;
    if (gravado.ok) definirTudo(atual);
    if (r.aviso) {
      mensagem(erro, r.aviso, 'aviso');
      avisar(r.aviso, 'alerta');
    } else if (atual.ativo) {
      const n = String(atual.horarios || '').split(',').filter((h) => h.trim()).length;
      const texto = `Agendamento salvo: ${n} ${n === 1 ? 'tarefa criada' : 'tarefas criadas'} no agendador do sistema.`;
      mensagem(erro, texto, 'sucesso');
      avisar(texto, 'sucesso');
    } else {
      mensagem(erro, 'Agendamento salvo. O backup automático está desligado: nenhuma tarefa no agendador.', 'sucesso');
      avisar('Agendamento salvo.', 'sucesso');
    }
  });
  return secao(esquema.titulo || 'Agendamento', form);
}

async function montar(conteudo) {
  conteudo.append(elemento('div', { classe: 'pagina-titulo' },
    elemento('h1', { id: 'tela-titulo', texto: 'Backup' }),
    elemento('p', { classe: 'subtitulo', texto: 'Cópias do banco de dados desta empresa, restauração e backup automático.' })));
  const historico = montarHistorico();
  conteudo.append(montarBackupAgora(() => historico.carregar()), historico.el);
  await historico.carregar();
  const agendamento = await montarAgendamento();
  if (agendamento) conteudo.append(agendamento);
}

registrarTela({ id: 'backup', titulo: 'Backup', grupo: 'Sistema', acao: 'backup', montar });
