// Cabeçalho do sistema: empresa ativa, operador, versão, troca de empresa e saída.
import { api, mensagemDeErro } from './api.js';
import { $ } from './dom.js';
import { aplicarCorPrimaria } from './tema.js';

function iniciais(nome) {
  const partes = String(nome || '').trim().split(/\s+/).filter(Boolean);
  if (partes.length === 0) return '?';
  const primeira = partes[0][0];
  const ultima = partes.length > 1 ? partes[partes.length - 1][0] : '';
  return (primeira + ultima).toUpperCase();
}

export function atualizarCabecalho(status) {
  aplicarCorPrimaria(status.cor_primaria);
  $('#cabecalho-operador').textContent = status.operador || '—';
  $('#cabecalho-iniciais').textContent = iniciais(status.operador);
  $('#cabecalho-empresa').textContent = status.empresa_razao_social || 'Nenhuma empresa cadastrada';
  $('#cabecalho-cnpj').textContent = status.empresa_cnpj ? 'CNPJ ' + status.empresa_cnpj : '';
  $('#cabecalho-versao').textContent = status.versao ? 'v' + status.versao : '';
}

// Lista as empresas no seletor do cabeçalho quando há mais de uma. aoTrocar recebe o novo status.
export async function prepararTrocaEmpresa(status, aoTrocar, aoErro) {
  const seletor = $('#cabecalho-trocar-empresa');
  seletor.hidden = true;
  seletor.replaceChildren();
  let empresas = [];
  try {
    const r = await api.listar_empresas_instaladas();
    empresas = (r && r.ok && Array.isArray(r.empresas)) ? r.empresas : [];
  } catch (_e) {
    return;
  }
  if (empresas.length <= 1) return;
  for (const empresa of empresas) {
    const opcao = document.createElement('option');
    opcao.value = String(empresa.id);
    opcao.textContent = empresa.razao_social;
    opcao.selected = empresa.id === status.empresa_ativa_id;
    seletor.append(opcao);
  }
  seletor.hidden = false;
  seletor.onchange = async () => {
    try {
      const r = await api.trocar_empresa(Number(seletor.value));
      if (r && r.ok) { aoTrocar(r); return; }
      if (r && r.requer_login) return;  // o aplicativo já voltou à entrada
      aoErro(mensagemDeErro(r));
    } catch (e) {
      aoErro(mensagemDeErro(e));
    }
    // A troca não aconteceu: o seletor volta a mostrar a empresa que continua ativa.
    seletor.value = String(status.empresa_ativa_id);
  };
}
