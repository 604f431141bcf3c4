// Apoio dos testes de CNAB: um emissor por banco, um título típico e o juiz em Node.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "core/services/cobranca/cnab_remessa.hpp"
#include "tests/apoio/pasta_dados.hpp"

namespace quelta::cobranca::teste {

// Starts from data common to the banks and then overrides what a given one needs; a code without a
// branch, such as 341, keeps the base values. The expected fields in the CNAB tests are spelled
// out from these numbers, so changing one here means changing them there.
inline CedenteRemessa cedente(std::string_view banco) {
  CedenteRemessa c{.banco_codigo = std::string(banco), .banco_nome = "BANCO " + std::string(banco),
                   .nome = "Padaria Pão Quente Ltda", .documento = "12.345.678/0001-95",
                   .agencia = "1234", .agencia_dv = "5", .conta = "67890", .conta_dv = "1",
                   .carteira = "109", .numero_remessa = 7,
                   .mensagens = {"Não receber após 30 dias", "Juros de 1% ao mês"}};
  if (banco == "001") {
    c.convenio = "1234567";
    // Read back as two fields: carteira "17" and variação "019".
    c.carteira = "17019";
  } else if (banco == "237") {
    c.carteira = "09";
    c.conta = "1234567";
  } else if (banco == "104") {
    c.codigo_cedente = "654321";
  } else if (banco == "756") {
    c.codigo_cedente = "123456";
    c.carteira = "1";
  }
  return c;
}

// The optional charges are filled in, and tests reset them for a plain title. Monthly interest of
// 1 on 1000.00 is 10.00, or 0.33 a day over 30 days, which the 400 layout carries as 33 cents.
inline TituloRemessa titulo(std::string nosso_numero = "12345678", std::string doc = "NF-1001") {
  return {.nosso_numero = std::move(nosso_numero), .numero_documento = std::move(doc),
          .vencimento = Data(2026, 3, 15), .valor = Decimal::de_texto("1000.00"),
          .emissao = Data(2026, 2, 13), .sacado_nome = "José da Conceição Araújo",
          .sacado_documento = "123.456.789-09", .sacado_endereco = "Rua São João, 45",
          .sacado_bairro = "Centro", .sacado_cep = "01310-100", .sacado_cidade = "São Paulo",
          .sacado_uf = "SP", .juros_mensal = Decimal::de_texto("1"),
          .multa_percentual = Decimal::de_texto("2"), .desconto = Decimal::de_texto("15.50"),
          .dias_protesto = 5};
}

// A fixed moment keeps the generated files repeatable: the header shows 15032026 and 090807.
inline const MomentoLocal MOMENTO{Data(2026, 3, 15), 9, 8, 7};

inline std::filesystem::path fonte(const std::string& rel) {
  return std::filesystem::path(QUELTA_FONTE) / rel;
}

// Roda o juiz (tests/core/services/cobranca/juiz_cnab.mjs) e devolve a saída.
inline std::string juiz(const std::string& argumentos) {
  // The arguments are appended as they come, so the caller quotes its own paths.
  const std::string cmd = "NODE_MODULES='" + fonte("tests/node_modules").string() + "' node '" +
                          fonte("tests/core/services/cobranca/juiz_cnab.mjs").string() + "' " +
                          argumentos;
  std::string saida;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return saida;
  char b[65536];
  size_t n;
  while ((n = fread(b, 1, sizeof b, p)) > 0) saida.append(b, n);
  // Closed only after reading to the end, so the child can't stall on a full pipe. A non-zero exit
  // fails the test and prints the command.
  EXPECT_EQ(pclose(p), 0) << cmd;
  return saida;
}

// Binary mode keeps line endings and bytes untouched. The temporary stream closes at the end of
// the statement, so the file is complete before the judge opens it.
inline void gravar(const std::filesystem::path& arq, const std::string& bytes) {
  std::ofstream(arq, std::ios::binary) << bytes;
}

}  // namespace quelta::cobranca::teste
