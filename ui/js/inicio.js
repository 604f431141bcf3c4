// Tela inicial depois do login: saudação, o painel (contadores do dia e gráficos, painel_inicio.js)
// e os dados da sessão.
import { elemento } from './dom.js';
import { montarPainel } from './painel_inicio.js';
import { registrarTela } from './telas.js';

function saudacao() {
  const hora = new Date().getHours();
  if (hora < 12) return 'Bom dia';
  if (hora < 18) return 'Boa tarde';
  return 'Boa noite';
}

function item(rotulo, valor) {
  return elemento('div', { classe: 'resumo-item' },
    elemento('dt', { texto: rotulo }),
    elemento('dd', { texto: valor || '—' }));
}

registrarTela({
  id: 'inicio',
  titulo: 'Início',
  async montar(conteudo, { status }) {
    const sessao = status.sessao || {};
    // O lugar do painel entra já; os números chegam depois, sem atrasar o resto da tela.
    const painel = elemento('div', { id: 'painel-lugar' });
    const primeiroNome = String(status.operador || '').split(/\s+/)[0];
    conteudo.append(
      elemento('div', { classe: 'pagina-titulo' },
        elemento('h1', { id: 'inicio-saudacao', texto: `${saudacao()}, ${primeiroNome}!` }),
        elemento('p', { classe: 'subtitulo', texto: 'Bem-vindo à retaguarda. Use o menu ao lado para navegar.' })),
      painel,
      elemento('section', { classe: 'cartao cartao-resumo' },
        elemento('h2', { texto: 'Sessão atual' }),
        elemento('dl', { classe: 'resumo' },
          item('Empresa', status.empresa_razao_social),
          item('CNPJ', status.empresa_cnpj),
          item('Operador', status.operador),
          item('Grupo de permissões', sessao.grupo),
          item('Terminal', status.terminal),
          item('Versão do sistema', status.versao))));
    painel.replaceWith(await montarPainel());
  },
});
