// Tabelas dos terminais do ponto de venda e do que eles deixam no banco da empresa: o cadastro do
// terminal com o retrato do último contato, as operadoras e transações de cartão (TEF), a
// trilha de auditoria e os alertas internos; e as sessões de caixa com os seus movimentos.
#include "core/models/areas.hpp"
#include "core/models/padroes.hpp"

namespace quelta::modelos {

std::vector<Tabela> tabelas_monitoramento() {
  std::vector<Tabela> t;

  // Terminal: configuração do PDV e o retrato que o heartbeat dele grava.
  t.push_back(entidade("terminais", {
      texto("nome", 80).obrigatoria(),
      texto("identificador", 30).obrigatoria().unica().indexada(),
      texto("tipo", 10).obrigatoria().com_padrao(txt("PDV")),
      texto("modo_estoque", 10).obrigatoria().com_padrao(txt("Bloquear")),
      texto("modo_impressao", 8).obrigatoria().com_padrao(txt("Pdf")),
      texto("nome_impressora", 80),
      texto("protocolo_impressora", 12).obrigatoria().com_padrao(txt("EscPos")),
      texto("modo_nfce", 18).obrigatoria().com_padrao(txt("TransmitirNfce")),
      booleano("exigir_supervisor_desconto").obrigatoria().com_padrao(FALSO),
      inteiro("timeout_inatividade"),
      inteiro("tempo_tela_ociosa").obrigatoria().com_padrao(num(30)),
      texto("modo_tef", 10).obrigatoria().com_padrao(txt("SemTef")),
      booleano("balanca_ativa").obrigatoria().com_padrao(FALSO),
      texto("balanca_porta", 8).obrigatoria().com_padrao(txt("COM2")),
      inteiro("balanca_baud").obrigatoria().com_padrao(num(9600)),
      texto("balanca_protocolo", 10).obrigatoria().com_padrao(txt("Toledo")),
      instante("ultimo_contato"),
      booleano("caixa_aberto").obrigatoria().com_padrao(FALSO),
      decimal("caixa_saldo", 18, 2),
      instante("ultima_venda_em"),
      inteiro("vendas_dia_qtd").obrigatoria().com_padrao(num(0)),
      decimal("vendas_dia_total", 18, 2).obrigatoria().com_padrao(dec(0)),
      texto("app_versao", 20),
      booleano("ativo").obrigatoria().com_padrao(VERDADEIRO),
  }));

  // OperadoraTef: integradora de pagamento com cartão.
  t.push_back(entidade("operadoras_tef", {
      texto("nome", 60).obrigatoria(),
      texto("tipo", 12).obrigatoria().com_padrao(txt("SiTef")),
      texto("codigo_estabelecimento", 30),
      texto("terminal", 30),
      texto("endereco_servidor", 120),
      inteiro("timeout_segundos").obrigatoria().com_padrao(num(120)),
      booleano("suporta_debito").obrigatoria().com_padrao(VERDADEIRO),
      booleano("suporta_credito").obrigatoria().com_padrao(VERDADEIRO),
      booleano("suporta_voucher").obrigatoria().com_padrao(FALSO),
      booleano("suporta_parcelamento").obrigatoria().com_padrao(VERDADEIRO),
      booleano("suporta_cancelamento").obrigatoria().com_padrao(VERDADEIRO),
      inteiro("parcelas_maximas").obrigatoria().com_padrao(num(12)),
      decimal("valor_minimo_parcelar", 18, 2).obrigatoria().com_padrao(dec(100)),
      booleano("homologacao").obrigatoria().com_padrao(FALSO),
      booleano("habilitada_pdv").obrigatoria().com_padrao(VERDADEIRO),
      booleano("ativo").obrigatoria().com_padrao(VERDADEIRO),
  }));

  // TransacaoTef: gravada pelo ponto de venda; aqui só o esquema.
  t.push_back(entidade("transacoes_tef", {
      inteiro("operadora_tef_id").indexada().referencia_a("operadoras_tef"),
      inteiro("venda_id").referencia_a("vendas"),
      texto("nsu", 30),
      texto("codigo_autorizacao", 30),
      texto("tipo_operacao", 20).obrigatoria().com_padrao(txt("CreditoAVista")),
      texto("tipo_cartao", 10).obrigatoria().com_padrao(txt("Credito")),
      texto("status", 10).obrigatoria().com_padrao(txt("Pendente")),
      texto("bandeira", 20),
      texto("cartao_mascarado", 20),
      decimal("valor_total", 18, 2).obrigatoria().com_padrao(dec(0)),
      inteiro("numero_parcelas").obrigatoria().com_padrao(num(1)),
      instante("data_transacao").obrigatoria().padrao_agora(),
      texto("mensagem_operadora", 300),
      booleano("ativo").obrigatoria().com_padrao(VERDADEIRO),
  }));

  // RegistroAuditoria: uma ação sensível. O índice no instante serve à consulta por período,
  // que ordena do mais novo para o mais velho sobre uma trilha que só cresce.
  t.push_back(entidade("registros_auditoria", {
      instante("data_hora").obrigatoria().padrao_agora().indexada(),
      texto("acao", 24).obrigatoria().com_padrao(txt("DescontoAutorizado")),
      texto("usuario_nome", 120),
      texto("autorizado_por_nome", 120),
      inteiro("terminal_id").referencia_a("terminais"),
      texto("descricao", 500).obrigatoria().com_padrao(txt("")),
      texto("documento", 40),
      decimal("valor", 18, 2),
      booleano("ativo").obrigatoria().com_padrao(VERDADEIRO),
  }));

  // AlertaSistema: aviso interno, no máximo um não resolvido por chave.
  t.push_back(entidade("alertas_sistema", {
      texto("severidade", 8).obrigatoria().com_padrao(txt("Aviso")),
      texto("origem", 30).obrigatoria().com_padrao(txt("")),
      texto("chave", 60).obrigatoria().com_padrao(txt("")).indexada(),
      texto("titulo", 150).obrigatoria().com_padrao(txt("")),
      texto("mensagem", 1000).obrigatoria().com_padrao(txt("")),
      booleano("resolvido").obrigatoria().com_padrao(FALSO),
      instante("resolvido_em"),
      booleano("ativo").obrigatoria().com_padrao(VERDADEIRO),
  }));

  // CaixaSessao: abertura a fechamento do caixa de um operador. O operador é usuário do banco
  // da instalação: sem chave estrangeira.
  t.push_back(entidade("caixa_sessoes", {
      inteiro("terminal_id").referencia_a("terminais"),
      inteiro("operador_id").indexada(),
      texto("operador_nome", 120),
      instante("data_abertura").obrigatoria().padrao_agora(),
      decimal("valor_abertura", 18, 2).obrigatoria().com_padrao(dec(0)),
      instante("data_fechamento"),
      decimal("valor_fechamento_informado", 18, 2),
      decimal("valor_fechamento_calculado", 18, 2),
      decimal("diferenca", 18, 2),
      texto("status", 8).obrigatoria().com_padrao(txt("Aberta")),
      texto("tratamento_diferenca", 20).obrigatoria().com_padrao(txt("Nenhum")),
      texto("observacao", 500),
      booleano("ativo").obrigatoria().com_padrao(VERDADEIRO),
  }));

  // MovimentoCaixa: o dinheiro na gaveta sai sempre da soma destes.
  t.push_back(entidade("movimentos_caixa", {
      inteiro("caixa_sessao_id").obrigatoria().indexada().referencia_a("caixa_sessoes"),
      texto("tipo", 12).obrigatoria(),
      texto("forma_pagamento", 40),
      decimal("valor", 18, 2).obrigatoria().com_padrao(dec(0)),
      texto("descricao", 300),
      inteiro("venda_id").referencia_a("vendas"),
      instante("data_hora").obrigatoria().padrao_agora(),
      booleano("ativo").obrigatoria().com_padrao(VERDADEIRO),
  }));

  return t;
}

}  // namespace quelta::modelos
