// A entrada "boletos" do motor de documentos. As ações mandam instrução ao banco pelo efeito
// "instrucao_banco"; o boleto emitido tem valor, vencimento, banco, conta e nosso número presos
// ao código de barras gravado, por isso o editor não os muda (o vencimento muda pela
// prorrogação, que refaz o código e avisa o banco).
#include <nlohmann/json.hpp>

#include "core/services/cobranca/boleto_service.hpp"
#include "core/services/cobranca/opcoes_bancos.hpp"
#include "core/services/documentos_areas.hpp"

namespace quelta::documento_service {

namespace {

namespace bs = boleto_service;

// Used twice by travar_emitido, to refuse a change and then to put the loaded values back. A field
// added here becomes locked in both steps once the boleto is issued.
const char* const PRESOS[] = {"nosso_numero", "valor", "data_vencimento", "banco", "carteira",
                              "conta_cobranca_id", "codigo_barras", "linha_digitavel"};

// Compares with the value loaded from the database, so rewriting a field with the same content
// need not block the save.
bool mudou(const Registro& b, const char* campo) {
  if (!b.alterado(campo)) return false;
  if (std::string_view(campo) == "data_vencimento") {
    // A página manda só a data: a mesma data com outra hora não é mudança.
    const auto* antes = std::get_if<Instante>(&b.carregado(campo));
    const auto agora = b.instante(campo);
    // Loaded as the 10th at 00:00 and sent as the 10th at 14:00 is no change; the 11th is. If
    // either side has no date, the difference counts as a change, so clearing the due date is also
    // refused.
    return !(antes && agora && antes->data() == agora->data());
  }
  return true;
}

// Registered below as ao_escrever. It throws before touching any field, so a refused edit leaves
// the record as the caller filled it.
void travar_emitido(Sessao&, DocumentoCompleto& d) {
  Registro& b = d.cabecalho;
  // A new boleto has no loaded values to protect, and its fields are free.
  if (b.novo()) return;
  // Looks at the line as loaded, not as sent by the page: blanking linha_digitavel in the form
  // does not unlock the other fields. Without a loaded line the boleto is not issued yet and may
  // still be edited.
  const auto* linha = std::get_if<std::string>(&b.carregado("linha_digitavel"));
  if (!linha || linha->empty()) return;
  for (const char* c : PRESOS)
    if (mudou(b, c))
      throw BoletoServiceError(
          "Boleto emitido: valor, vencimento, banco, conta e nosso número estão no código de barras e não mudam. "
          "Para outro valor, cancele e emita outro; para outro vencimento, use Alterar vencimento.");
  // Reached only when no locked field really changed. It also discards the difference accepted by
  // mudou, so a due date that came back with another hour returns to the stored one.
  for (const char* c : PRESOS) b.definir(c, b.carregado(c));
}

// Extra text for the action, taken from the pending bank instruction. A boleto with no pending
// instruction gives no text.
std::optional<std::string> detalhe(Sessao& s, const DocumentoCompleto& d, const Acao&) {
  const Json p = bs::instrucao_pendente(s, d.cabecalho.id());
  if (p.is_null()) return std::nullopt;
  return p["detalhe"].get<std::string>();
}

}  // namespace

std::vector<Documento> documentos_cobranca() {
  const std::string encargos = "Encargos";
  // Starting statuses shared by the manual write-off and the cancellation. Pago, Cancelado and
  // BaixadoManual are left out, so neither action starts from a boleto already closed.
  const std::vector<std::string> ativos = {"Emitido", "Vencido", "Remessa", "Registrado", "Protestado"};
  // Rejeitado pelo banco, o título não existe lá: cancelar libera a parcela sem instrução.
  std::vector<std::string> cancelaveis = ativos;
  // Added to the copy only, so a rejected boleto can be cancelled but not written off manually.
  cancelaveis.push_back("Rejeitado");
  // Status is read-only in the form, so the user moves it through the actions, each tied to the
  // statuses it may start from. Protest does not start from Emitido, and lifting it takes the
  // boleto from Protestado back to Registrado. All four actions name the effect "instrucao_banco",
  // and that text must match the key in efeitos, whose function hands the document and the action
  // to instruir_banco. The status names must also stay equal to those used when a bank return is
  // applied, since both sides compare them as text.
  return {{
      .chave = "boletos",
      .modelo = "boletos",
      .modelo_item = "",
      .fk_item = "",
      .titulo = "Boletos",
      .singular = "Boleto",
      .campos = {
          {.nome = "cliente_id", .rotulo = "Cliente (sacado)", .tipo = "referencia", .referencia = "pessoas:cliente",
           .largura = 2},
          {.nome = "conta_cobranca_id", .rotulo = "Conta de cobrança", .tipo = "referencia",
           .referencia = "contas_cobranca", .largura = 2},
          {.nome = "banco", .rotulo = "Banco", .tipo = "select", .opcoes = bs::opcoes_bancos(true),
           .padrao = Valor(std::string("Itau"))},
          {.nome = "carteira", .rotulo = "Carteira"},
          {.nome = "nosso_numero", .rotulo = "Nosso número"},
          {.nome = "numero_documento", .rotulo = "Nº do documento"},
          {.nome = "valor", .rotulo = "Valor (R$)", .tipo = "moeda", .obrigatorio = true},
          {.nome = "data_emissao", .rotulo = "Emissão", .tipo = "data"},
          {.nome = "data_vencimento", .rotulo = "Vencimento", .tipo = "data", .obrigatorio = true},
          {.nome = "desconto", .rotulo = "Desconto (R$)", .tipo = "moeda", .secao = encargos},
          {.nome = "multa", .rotulo = "Multa (%)", .tipo = "percentual", .secao = encargos},
          {.nome = "juros", .rotulo = "Juros ao mês (%)", .tipo = "percentual", .secao = encargos},
          {.nome = "status", .rotulo = "Status", .tipo = "select",
           .opcoes = opcoes_simples({"Emitido", "Remessa", "Registrado", "Rejeitado", "Pago", "Vencido",
                                               "Protestado", "Cancelado", "BaixadoManual"}),
           .padrao = Valor(std::string("Emitido")), .somente_leitura = true},
          {.nome = "data_pagamento", .rotulo = "Pago em", .tipo = "data", .somente_leitura = true},
          {.nome = "valor_pago", .rotulo = "Valor pago", .tipo = "moeda", .somente_leitura = true},
          {.nome = "linha_digitavel", .rotulo = "Linha digitável", .largura = 2, .somente_leitura = true},
          {.nome = "motivo_rejeicao", .rotulo = "Motivo da rejeição", .largura = 2, .somente_leitura = true},
          {.nome = "pix_txid", .rotulo = "QR Pix (txid)", .somente_leitura = true},
          {.nome = "email_enviado_em", .rotulo = "Enviado por e-mail em", .tipo = "data", .somente_leitura = true},
          {.nome = "sacado", .rotulo = "Sacado (nome)", .largura = 2},
          {.nome = "sacado_cpf_cnpj", .rotulo = "CPF/CNPJ do sacado"},
          {.nome = "instrucoes", .rotulo = "Instruções", .tipo = "textarea", .largura = 2},
      },
      .colunas = {"nosso_numero", "cliente_id", "data_vencimento", "valor", "status"},
      .campo_rotulo = "nosso_numero",
      .campo_numero = std::nullopt,
      .campo_status = "status",
      .acoes = {
          {.chave = "baixar", .rotulo = "Baixar manualmente", .status_destino = "BaixadoManual", .de = ativos,
           .confirmar = "Registrar a baixa manual deste boleto? Se ele ja foi registrado no banco, a baixa entra na "
                        "proxima remessa.",
           .efeito = "instrucao_banco"},
          {.chave = "cancelar", .rotulo = "Cancelar", .status_destino = "Cancelado", .de = cancelaveis,
           .confirmar = "Cancelar este boleto? Se ele ja foi registrado no banco, o pedido de baixa entra na proxima "
                        "remessa.",
           .efeito = "instrucao_banco"},
          {.chave = "protestar", .rotulo = "Protestar", .status_destino = "Protestado",
           .de = {"Remessa", "Registrado", "Vencido"},
           .confirmar = "Mandar este titulo a protesto? A instrucao entra na proxima remessa e o cartorio cobra taxa "
                        "do sacado.",
           .efeito = "instrucao_banco"},
          {.chave = "sustar_protesto", .rotulo = "Sustar protesto", .status_destino = "Registrado",
           .de = {"Protestado"}, .confirmar = "Sustar o protesto deste titulo?", .efeito = "instrucao_banco"},
      },
      .campos_busca = {"nosso_numero", "numero_documento", "sacado"},
      .ao_escrever = travar_emitido,
      .efeitos = {{"instrucao_banco",
                   [](Sessao& s, DocumentoCompleto& d, const Acao& a) { bs::instruir_banco(s, d, a); }}},
      .detalhe_acao = detalhe,
  }};
}

}  // namespace quelta::documento_service
