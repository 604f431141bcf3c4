// Exportar uma lista como está desenhada: os títulos das colunas na ordem da tela e cada linha
// com os textos que a tela mostra ("R$ 1.234,56", "07/03/2026"), em CSV, XLSX ou PDF, pela
// operação exportar_tabela, que pergunta onde salvar. Toda lista da página usa este botão:
//   barra.append(botaoExportar({ titulo: 'Produtos', colunas: () => [{ rotulo, tipo }], linhas: () => [[...]] }));
// `colunas` e `linhas` são funções, lidas na hora do clique: a lista exporta o que mostra agora
// (a busca e o "mostrar inativos" valem), todas as linhas, não só a página à vista. `linhas` pode
// devolver uma promessa (a lista paginada no sistema busca as linhas todas só então).
import { api, mensagemDeErro } from './api.js';
import { avisar, chamarSeguro, respostaOk } from './avisos.js';
import { elemento } from './dom.js';
import { menuSuspenso } from './menu_suspenso.js';

const FORMATOS = [['csv', 'CSV (planilha simples)'], ['xlsx', 'Excel (XLSX)'], ['pdf', 'PDF']];

export async function exportar(formato, titulo, colunas, linhas) {
  if (!linhas.length) {
    avisar('Não há nada para exportar nesta listagem.', 'alerta');
    return null;
  }
  const r = await chamarSeguro(api.exportar_tabela(formato, titulo, colunas, linhas));
  if (r.cancelado) return r;
  if (!respostaOk(r, { avisarErro: true })) return r;
  avisar(`Arquivo salvo em ${r.caminho}`, 'sucesso');
  return r;
}

export function botaoExportar({ titulo, colunas, linhas }) {
  let ocupado = false;
  const itens = FORMATOS.map(([formato, rotulo]) => elemento('button', {
    type: 'button', classe: 'botao-acao', 'data-formato': formato, texto: rotulo,
    aoClick: async () => {
      if (ocupado) return;
      ocupado = true;
      try {
        const t = typeof titulo === 'function' ? titulo() : titulo;
        await exportar(formato, t, colunas().map((c) => ({ rotulo: c.rotulo, tipo: c.tipo || 'texto' })), await linhas());
      } catch (e) {
        avisar(mensagemDeErro(e), 'alerta');
      } finally {
        ocupado = false;
      }
    },
  }));
  return menuSuspenso({ texto: 'Exportar ▾', classe: 'botao botao-secundario botao-exportar', itens });
}
