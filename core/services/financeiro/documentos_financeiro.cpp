// A entrada "titulos" do motor de documentos: contas a pagar e a receber com a grade de parcelas.
// A edição simples passa pelo motor; as regras de dinheiro ficam nos ganchos daqui e em
// financeiro_service. Parcela com baixa, boleto ou renegociação (ou cancelada) está protegida: a
// gravação que a apagaria ou mudaria o seu valor é recusada, porque as baixas dela sumiriam (ou
// ficariam presas a outra parcela pela troca por posição) e os saldos das contas mudariam sem
// ninguém ver.
#include <algorithm>

#include "core/services/documentos_areas.hpp"
#include "core/services/financeiro/financeiro_service.hpp"

namespace quelta::documento_service {

namespace {

namespace fs = financeiro_service;

std::vector<Opcao> simples(const std::vector<std::string>& nomes) {
  std::vector<Opcao> o;
  for (const auto& n : nomes) o.push_back({n, n});
  return o;
}

Valor txt(const char* s) { return Valor(std::string(s)); }

// Colunas da parcela que só as operações do financeiro mudam: a grade não as traz, e a linha
// reaproveitada volta a ter o que estava gravado.
const char* const PROPRIAS[] = {"status", "boleto_id", "titulo_renegociacao_id"};

bool protegida(const std::string& status, bool com_boleto) { return status != "Aberta" || com_boleto; }

std::string numero(const Registro& p) { return std::to_string(p.inteiro("numero")); }

[[noreturn]] void recusar_protegida(const Registro& p, const char* acao) {
  throw DocumentoInvalidoError("A parcela " + numero(p) + " já tem baixa, boleto ou renegociação e não pode ser " +
                               acao + ".");
}

void trocar_parcelas(Sessao&, DocumentoCompleto& d, const std::vector<Registro>& removidos) {
  for (const Registro& p : removidos)
    if (protegida(p.texto("status"), !p.nulo("boleto_id"))) recusar_protegida(p, "removida");
  for (Registro& p : d.itens) {
    if (p.novo()) {
      p.definir("status", "Aberta");  // o que a página mandar não vale: sem baixa, está em aberto
      continue;
    }
    const auto* st = std::get_if<std::string>(&p.carregado("status"));
    if (protegida(st ? *st : "", !std::holds_alternative<Nulo>(p.carregado("boleto_id"))) &&
        !(p.decimal("valor") == std::get<Decimal>(p.carregado("valor"))))
      recusar_protegida(p, "alterada");
    for (const char* c : PROPRIAS) p.definir(c, p.carregado(c));
  }
}

void derivar_titulo(Sessao&, DocumentoCompleto& d) {
  std::vector<std::string> st;
  for (const Registro& p : d.itens) st.push_back(p.texto("status"));
  d.cabecalho.definir("status", Valor(fs::detail::status_titulo(d.cabecalho.texto("status"), st)));
}

void antes_de_excluir(Sessao&, DocumentoCompleto& d) {
  for (const Registro& p : d.itens)
    if (protegida(p.texto("status"), !p.nulo("boleto_id")))
      throw DocumentoInvalidoError("Título com parcela baixada, com boleto ou renegociada não pode ser excluído — cancele-o.");
}

}  // namespace

std::vector<Documento> documentos_financeiro() {
  return {{
      .chave = "titulos",
      .modelo = "titulos_financeiros",
      .modelo_item = "parcelas_financeiras",
      .fk_item = "titulo_id",
      .titulo = "Contas a Pagar / Receber",
      .singular = "Título",
      .campos = {
          {.nome = "tipo", .rotulo = "Tipo", .tipo = "select", .obrigatorio = true,
           .opcoes = {{"Pagar", "Conta a pagar"}, {"Receber", "Conta a receber"}}},
          {.nome = "descricao", .rotulo = "Descrição", .obrigatorio = true, .largura = 2},
          {.nome = "documento", .rotulo = "Documento"},
          {.nome = "pessoa_id", .rotulo = "Fornecedor / Cliente", .tipo = "referencia", .referencia = "pessoas",
           .largura = 2},
          {.nome = "plano_conta_id", .rotulo = "Plano de contas", .tipo = "referencia", .referencia = "planos_conta",
           .largura = 2},
          {.nome = "data_emissao", .rotulo = "Emissão", .tipo = "data"},
          {.nome = "data_competencia", .rotulo = "Competência", .tipo = "data"},
          {.nome = "status", .rotulo = "Status", .tipo = "select",
           .opcoes = simples({"Aberto", "PagoParcial", "Quitado", "Cancelado"}), .padrao = txt("Aberto"),
           .somente_leitura = true},
          {.nome = "valor_total", .rotulo = "Valor total", .tipo = "moeda", .somente_leitura = true},
          {.nome = "observacoes", .rotulo = "Observações", .tipo = "textarea", .largura = 2},
      },
      .campos_item = {
          {.nome = "numero", .rotulo = "Parcela", .tipo = "inteiro", .padrao = txt("1")},
          {.nome = "data_vencimento", .rotulo = "Vencimento", .tipo = "data", .obrigatorio = true},
          {.nome = "valor", .rotulo = "Valor", .tipo = "moeda", .obrigatorio = true},
          {.nome = "forma_pagamento", .rotulo = "Forma", .tipo = "select", .opcoes = simples(fs::FORMAS_PAGAMENTO),
           .padrao = txt("Dinheiro")},
          {.nome = "status", .rotulo = "Situação", .tipo = "select",
           .opcoes = simples({"Aberta", "Paga", "Parcial", "Cancelada", "Renegociada"}), .padrao = txt("Aberta"),
           .somente_leitura = true},
      },
      .colunas = {"tipo", "descricao", "pessoa_id", "data_emissao", "valor_total", "status"},
      .colunas_item = {"numero", "data_vencimento", "valor", "forma_pagamento", "status"},
      .campo_rotulo = "descricao",
      .campo_numero = std::nullopt,
      .campo_status = "status",
      .campo_item_chave = "valor",
      .colecao_itens = "parcelas",
      .totais = Totais{.item_total = "valor", .doc_subtotal = std::nullopt, .doc_desconto = std::nullopt,
                       .doc_total = "valor_total", .item_calcula = false},
      .acoes = {
          {.chave = "cancelar", .rotulo = "Cancelar título", .status_destino = "Cancelado",
           .de = {"Aberto", "PagoParcial"}, .confirmar = "Cancelar este título e suas parcelas em aberto?"},
          {.chave = "reabrir", .rotulo = "Reabrir", .status_destino = "Aberto", .de = {"Cancelado"}},
      },
      .campos_busca = {"descricao", "documento", "observacoes"},
      .ao_trocar_itens = trocar_parcelas,
      .ao_salvar = derivar_titulo,
      .antes_de_excluir = antes_de_excluir,
  }};
}

}  // namespace quelta::documento_service
