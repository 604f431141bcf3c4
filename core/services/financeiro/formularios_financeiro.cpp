// Os formulários do financeiro que não são cadastro nem documento (baixa, divisão de um título em
// parcelas, renegociação), descritos com os mesmos Campo dos motores: a página monta as telas
// destes campos e não guarda lista de campos própria.
#include <nlohmann/json.hpp>

#include "core/services/cadastros/campo.hpp"
#include "core/services/financeiro/financeiro_service.hpp"

namespace quelta::financeiro_service {

namespace {

// Builds the JSON description of three finance forms. Each form is a vector of Campo that lista
// turns into an array through campo_json, and formularios_json returns the three arrays under
// fixed keys. Position in a vector becomes position in the array, so the order of entries matters.
// The payment method field is built once per call, with its options from FORMAS_PAGAMENTO, and
// copied into the forms.
std::vector<Opcao> formas() {
  std::vector<Opcao> o;
  for (const auto& f : FORMAS_PAGAMENTO) o.push_back({f, f});
  return o;
}

// Makes the std::string first, so the variant holds text without relying on a conversion from
// const char*; s must not be null.
Valor txt(const char* s) { return Valor(std::string(s)); }

// Starting from Json::array() makes an empty vector come out as [], where a default Json would be
// null.
Json lista(const std::vector<Campo>& campos) {
  Json j = Json::array();
  for (const Campo& c : campos) j.push_back(campo_json(c));
  return j;
}

}  // namespace

Json formularios_json() {
  // The default is a literal that nothing here checks against FORMAS_PAGAMENTO, so renaming that
  // option means changing it here too.
  const Campo forma{.nome = "forma_pagamento", .rotulo = "Forma de pagamento", .tipo = "select", .opcoes = formas(),
                    .padrao = txt("Dinheiro")};
  const std::vector<Campo> baixa = {
      {.nome = "valor_principal", .rotulo = "Valor", .tipo = "moeda", .obrigatorio = true},
      {.nome = "data_pagamento", .rotulo = "Data do pagamento", .tipo = "data"},
      {.nome = "juros", .rotulo = "Juros", .tipo = "moeda"},
      {.nome = "multa", .rotulo = "Multa", .tipo = "moeda"},
      {.nome = "desconto", .rotulo = "Desconto", .tipo = "moeda"},
      forma,
      {.nome = "conta_caixa_id", .rotulo = "Conta de caixa", .tipo = "referencia", .referencia = "contas_caixa"},
      {.nome = "observacoes", .rotulo = "Observações", .tipo = "textarea", .largura = 2},
  };
  const std::vector<Campo> divisao = {
      {.nome = "valor_total", .rotulo = "Valor total", .tipo = "moeda", .obrigatorio = true},
      {.nome = "quantidade_parcelas", .rotulo = "Parcelas", .tipo = "inteiro", .padrao = Valor(int64_t{1})},
      {.nome = "primeiro_vencimento", .rotulo = "Primeiro vencimento", .tipo = "data"},
      {.nome = "intervalo_dias", .rotulo = "Intervalo (dias)", .tipo = "inteiro", .padrao = Valor(int64_t{30})},
      forma,
  };
  // A copy, because forma is const and shared: the new default stays in this form and the others
  // keep Dinheiro.
  Campo forma_boleto = forma;
  forma_boleto.padrao = txt("Boleto");
  const std::vector<Campo> renegociacao = {
      {.nome = "descricao", .rotulo = "Descrição", .largura = 2},
      {.nome = "acrescimo", .rotulo = "Acréscimo", .tipo = "moeda"},
      {.nome = "quantidade_parcelas", .rotulo = "Parcelas", .tipo = "inteiro", .padrao = Valor(int64_t{1})},
      {.nome = "primeiro_vencimento", .rotulo = "Primeiro vencimento", .tipo = "data"},
      {.nome = "intervalo_dias", .rotulo = "Intervalo (dias)", .tipo = "inteiro", .padrao = Valor(int64_t{30})},
      forma_boleto,
      {.nome = "documento", .rotulo = "Documento"},
      {.nome = "observacoes", .rotulo = "Observações", .tipo = "textarea", .largura = 2},
  };
  // nlohmann makes an object here because every inner list is a pair starting with a string;
  // otherwise the result would be an array.
  return Json{{"baixa", lista(baixa)}, {"divisao", lista(divisao)}, {"renegociacao", lista(renegociacao)}};
}

}  // namespace quelta::financeiro_service
