// O cadastro das contas de cobrança: o cedente, os dados bancários que o campo livre e a remessa
// usam, os padrões impressos no boleto e os contadores de nosso número e de remessa.
#include <algorithm>

#include "core/boleto/bancos.hpp"
#include "core/services/cadastros_areas.hpp"
#include "core/services/cobranca/opcoes_bancos.hpp"

namespace quelta::cadastro {

namespace {

// Um dado bancário some do formulário nos bancos com regras próprias que não o leem (as listas
// são as das regras de cada banco). Banco sem regras (Santander, Sicredi, Inter, Outro) não está
// na condição e mostra tudo: não se sabe o que o banco vai pedir.
std::optional<Condicao> fora_dos_bancos_que_nao_leem(std::string_view dado) {
  Condicao c{.campo = "banco", .valores = {}};
  for (const boleto::Banco& b : boleto::BANCOS)
    if (std::find(b.dados_da_conta.begin(), b.dados_da_conta.end(), dado) == b.dados_da_conta.end())
      c.valores.emplace_back(b.chave);
  if (c.valores.empty()) return std::nullopt;
  return c;
}

}  // namespace

std::vector<Cadastro> cadastros_cobranca() {
  const std::string bancarios = "Dados bancários", cedente = "Cedente", boleto = "Boleto", numeracao = "Numeração";
  auto txt = [](const char* s) { return Valor(std::string(s)); };
  auto bancario = [&](const char* nome, const char* rotulo) {
    return Campo{.nome = nome, .rotulo = rotulo, .secao = bancarios, .oculto_quando = fora_dos_bancos_que_nao_leem(nome)};
  };
  return {{
      .chave = "contas_cobranca",
      .modelo = "contas_cobranca",
      .titulo = "Contas de Cobrança (cedente)",
      .singular = "Conta de Cobrança",
      .campo_rotulo = "nome",
      .campos = {
          {.nome = "nome", .rotulo = "Nome", .obrigatorio = true, .largura = 2},
          {.nome = "banco", .rotulo = "Banco", .tipo = "select", .opcoes = boleto_service::opcoes_bancos(false),
           .padrao = txt("Itau")},
          {.nome = "layout", .rotulo = "Layout CNAB", .tipo = "select",
           .opcoes = {{"Cnab240", "CNAB 240"}, {"Cnab400", "CNAB 400"}}, .padrao = txt("Cnab240")},
          bancario("agencia", "Agência"),
          bancario("agencia_dv", "DV"),
          bancario("conta", "Conta"),
          bancario("conta_dv", "DV"),
          bancario("carteira", "Carteira"),
          bancario("variacao_carteira", "Variação"),
          bancario("convenio", "Convênio"),
          bancario("codigo_cedente", "Código do cedente"),
          {.nome = "cedente_nome", .rotulo = "Nome do cedente", .secao = cedente, .largura = 2},
          {.nome = "cedente_cpf_cnpj", .rotulo = "CNPJ do cedente", .secao = cedente},
          {.nome = "especie_documento", .rotulo = "Espécie", .secao = boleto, .padrao = txt("DM")},
          {.nome = "dias_protesto", .rotulo = "Dias para protesto", .tipo = "inteiro", .secao = boleto,
           .minimo = 0, .maximo = 99},
          {.nome = "juros_mora_mensal", .rotulo = "Juros ao mês (%)", .tipo = "percentual", .secao = boleto},
          {.nome = "multa_percentual", .rotulo = "Multa (%)", .tipo = "percentual", .secao = boleto},
          {.nome = "local_pagamento", .rotulo = "Local de pagamento", .secao = boleto, .largura = 2},
          {.nome = "instrucao1", .rotulo = "Instrução 1", .secao = boleto, .largura = 2},
          {.nome = "instrucao2", .rotulo = "Instrução 2", .secao = boleto, .largura = 2},
          {.nome = "proximo_nosso_numero", .rotulo = "Próximo nosso número", .tipo = "inteiro", .secao = numeracao,
           .padrao = Valor(int64_t{1}), .minimo = 1},
          {.nome = "numero_remessa_atual", .rotulo = "Remessa atual", .tipo = "inteiro", .secao = numeracao,
           .padrao = Valor(int64_t{0}), .minimo = 0},
          {.nome = "ativo", .rotulo = "Ativa", .tipo = "booleano", .padrao = true},
      },
      .colunas = {"nome", "banco", "agencia", "conta", "carteira", "layout"},
      .ordenar_por = "nome",
      .campos_busca = {"nome", "cedente_nome"},
  }};
}

}  // namespace quelta::cadastro
