// Conferência de boleto real: linha digitável ou código de barras, cortes do campo livre por
// banco, ciclo do fator de vencimento e erros de tamanho e de dígito.
#include "core/boleto/conferencia.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "core/boleto/nucleo.hpp"

namespace quelta::boleto {
namespace {

using Partes = std::vector<std::pair<std::string, std::string>>;

// Flattens a reading into ordered pairs, so one EXPECT_EQ covers field names, values and their
// sequence.
Partes partes(const LeituraConferida& l) {
  Partes p;
  for (const auto& parte : l.partes) p.emplace_back(parte.campo, parte.valor);
  return p;
}

// Returns the exact message so tests can compare the full text. Input that passes yields the
// marker "(conferiu)", which matches no expected message, and an exception of another type escapes
// and fails the test.
std::string erro(std::string_view entrada) {
  try {
    conferencia::conferir(entrada, Data(2026, 1, 1));
  } catch (const ConferenciaError& e) {
    return e.what();
  }
  return "(conferiu)";
}

// Código de barras com fator escrito à mão (o núcleo só monta fatores de datas válidas).
std::string barras_com_fator(std::string_view banco, std::string_view fator,
                             std::string_view valor10, std::string_view livre) {
  // These are the 43 digits the general check digit is computed over: 3 of bank, the currency
  // digit 9, 4 of factor, 10 of value and 25 of free field. modulo11_barras rejects any other
  // length, so the arguments must already have these widths.
  const std::string sem_dv = std::string(banco) + "9" + std::string(fator) +
                             std::string(valor10) + std::string(livre);
  // The check digit is the fifth digit of the barcode, so it goes in after bank and currency. For
  // example, 3419 + 5 + 1016... gives 341951016...
  return sem_dv.substr(0, 4) + std::to_string(modulo11_barras(sem_dv)) + sem_dv.substr(4);
}

TEST(Conferencia, CadaBancoPeloSeuLayout) {
  // Campos livres dos exemplos conferidos à mão de cada banco e o corte que cada um tem que dar.
  const struct {
    std::string banco;
    std::string livre;
    std::string nome;
    // Expected readings in order, each a title plus its slices. Bank 001 has two because the same
    // 25 digits can be cut as 6+17+2 or as 11+4+8+2, and both cuts are reported rather than one
    // being chosen.
    std::vector<std::pair<std::string, Partes>> leituras;
  } casos[] = {
      {"341", "1090000000160057123457000", "Itaú Unibanco",
       {{"Segundo o layout implementado",
         {{"carteira", "109"}, {"nosso número", "00000001"}, {"DAC nosso nº", "6"},
          {"agência", "0057"}, {"conta", "12345"}, {"DAC conta", "7"}, {"fixo 000", "000"}}}}},
      {"001", "0000001234567000000000117", "Banco do Brasil",
       {{"convênio de 7 ou 8 dígitos",
         {{"fixo 000000", "000000"}, {"nosso número", "12345670000000001"}, {"carteira", "17"}}},
        {"convênio de 6 dígitos",
         {{"nosso número", "00000012345"}, {"agência", "6700"}, {"conta", "00000001"},
          {"carteira", "17"}}}}},
      {"001", "1234560000112340001234518", "Banco do Brasil",
       {{"convênio de 7 ou 8 dígitos",
         {{"fixo 000000", "123456"}, {"nosso número", "00001123400012345"}, {"carteira", "18"}}},
        {"convênio de 6 dígitos",
         {{"nosso número", "12345600001"}, {"agência", "1234"}, {"conta", "00012345"},
          {"carteira", "18"}}}}},
      {"237", "1234090000000000100123450", "Bradesco",
       {{"Segundo o layout implementado",
         {{"agência", "1234"}, {"carteira", "09"}, {"nosso número", "00000000001"},
          {"conta", "0012345"}, {"fixo 0", "0"}}}}},
      {"104", "1234560000100040000000013", "Caixa Econômica Federal",
       {{"Segundo o layout implementado",
         {{"cód. beneficiário", "123456"}, {"DV beneficiário", "0"}, {"nosso nº 3-5", "000"},
          {"nosso nº 1", "1"}, {"nosso nº 6-8", "000"}, {"nosso nº 2", "4"},
          {"nosso nº 9-17", "000000001"}, {"DV campo livre", "3"}}}}},
      {"756", "1432101001234500000010001", "Sicoob",
       {{"Segundo o layout implementado",
         {{"carteira", "1"}, {"agência", "4321"}, {"modalidade", "01"},
          {"cód. beneficiário", "0012345"}, {"nosso número", "0000001"}, {"DV nosso nº", "0"},
          {"fixo 001", "001"}}}}},
  };
  for (const auto& caso : casos) {
    // 10/03/2025 is 16 days after 22/02/2025, where the factor restarts at 1000, hence the 1016
    // expected below.
    const std::string barras =
        montar_codigo_barras(caso.banco, Data(2025, 3, 10), Decimal::de_texto("150.00"), caso.livre);
    const std::string linha = linha_digitavel(barras);
    // A linha formatada, a linha só em dígitos e o código de barras dão a mesma conferência.
    for (const std::string& entrada : {linha, linha_digitavel(barras, false), barras}) {
      // The reference date is fixed because factor 1016 also stands for 19/07/2000 and 30/10/2049.
      // A date near March 2025 keeps the result the same whenever the test runs.
      const Conferencia c = conferencia::conferir(entrada, Data(2025, 3, 1));
      EXPECT_EQ(c.codigo_barras, barras) << entrada;
      EXPECT_EQ(c.banco_codigo, caso.banco);
      EXPECT_EQ(c.banco_nome, caso.nome);
      EXPECT_TRUE(c.implementado);
      EXPECT_TRUE(c.dv_confere);
      EXPECT_TRUE(c.campos_dv_errado.empty());
      EXPECT_EQ(c.fator, "1016");
      // ASSERT rather than EXPECT, because the next line dereferences the optional.
      ASSERT_TRUE(c.vencimento.has_value());
      EXPECT_EQ(c.vencimento->br(), "10/03/2025");
      EXPECT_EQ(c.valor, Decimal::de_texto("150.00"));
      EXPECT_EQ(c.campo_livre, caso.livre);
      EXPECT_EQ(c.linha_digitavel, linha);
      EXPECT_FALSE(c.procedencia.empty());
      // This flag is independent of implementado: a bank with a known layout still reports false
      // here.
      EXPECT_FALSE(c.conferido_com_boleto_real);
      // Stops the test on a count mismatch, since the loop below indexes both lists with the same
      // k.
      ASSERT_EQ(c.leituras.size(), caso.leituras.size()) << caso.banco;
      for (size_t k = 0; k < c.leituras.size(); ++k) {
        EXPECT_EQ(c.leituras[k].titulo, caso.leituras[k].first);
        EXPECT_EQ(partes(c.leituras[k]), caso.leituras[k].second) << caso.banco;
      }
    }
  }
}

TEST(Conferencia, LinhaDoItauDoExemploComPontuacaoQualquer) {
  // The first two inputs are the 47-digit line, whose digits must be rearranged into this barcode.
  // The third is the barcode itself in groups of four, where dropping the spaces is enough.
  const char* barras = "34195101600000150001090000000160057123457000";
  for (const char* entrada : {"34191.09008 00000.160051 71234.570001 5 10160000015000",
                              " 34191-09008/00000 160051.71234 570001 - 5 - 10160000015000\n",
                              "3419 5101 6000 0015 0001 0900 0000 0160 0571 2345 7000"}) {
    EXPECT_EQ(conferencia::codigo_de_barras(entrada), barras) << entrada;
  }
}

TEST(Conferencia, TamanhosErrados) {
  const std::string linha = "34191090080000016005171234570001510160000015000";
  EXPECT_EQ(erro(linha.substr(0, 46)),
            "São 44 dígitos (código de barras) ou 47 (linha digitável); vieram 46.");
  EXPECT_EQ(erro(linha + "1"),
            "São 44 dígitos (código de barras) ou 47 (linha digitável); vieram 48.");
  EXPECT_EQ(erro("3419510160000015000109000000016005712345700"),
            "São 44 dígitos (código de barras) ou 47 (linha digitável); vieram 43.");
  // Characters that are not digits are dropped before counting, so plain text is reported as 0
  // digits and not as a separate kind of error.
  EXPECT_EQ(erro("sem número nenhum"),
            "São 44 dígitos (código de barras) ou 47 (linha digitável); vieram 0.");
  // The entry point used by the operation must fail with ValorInvalidoError, which is the type
  // this check accepts.
  EXPECT_THROW(conferencia::conferir_boleto("123"), ValorInvalidoError);
}

TEST(Conferencia, DigitosVerificadoresErrados) {
  // Zero-based positions: field 1 is 0 to 8 with its check digit at 9, field 2 is 10 to 19 with
  // 20, field 3 is 21 to 30 with 31. The general check digit is at 32, and factor and value fill
  // 33 to 46.
  const std::string linha = "34191090080000016005171234570001510160000015000";
  // Replaces one digit with the next, 9 wrapping to 0, so the result is still a digit and differs
  // from the original. The line is copied, which keeps each case to a single change.
  const auto trocar = [&](size_t pos) {
    std::string l = linha;
    l[pos] = l[pos] == '9' ? '0' : static_cast<char>(l[pos] + 1);
    return l;
  };
  // DV do campo 2 (posição 21) trocado: o código de barras não muda, mas o campo é apontado.
  const Conferencia dv2 = conferencia::conferir(trocar(20), Data(2026, 1, 1));
  // Field check digits exist in the typed line and not in the barcode, so turning the 1 at
  // position 20 into 2 is lost in the conversion and the general check digit still matches.
  EXPECT_EQ(dv2.codigo_barras, "34195101600000150001090000000160057123457000");
  EXPECT_TRUE(dv2.dv_confere);
  EXPECT_EQ(dv2.campos_dv_errado, std::vector<int>{2});
  // Um dígito do campo livre no campo 3: o DV geral e o DV do campo deixam de conferir.
  const Conferencia livre = conferencia::conferir(trocar(25), Data(2026, 1, 1));
  EXPECT_FALSE(livre.dv_confere);
  EXPECT_EQ(livre.campos_dv_errado, std::vector<int>{3});
  // Campo 1 e DV geral (posição 33) trocados.
  const Conferencia geral = conferencia::conferir(trocar(32), Data(2026, 1, 1));
  EXPECT_FALSE(geral.dv_confere);
  // The general check digit lies outside the three fields, so changing it from 5 to 6 must not
  // blame any of them.
  EXPECT_TRUE(geral.campos_dv_errado.empty());
  EXPECT_EQ(conferencia::conferir(trocar(2), Data(2026, 1, 1)).campos_dv_errado,
            std::vector<int>{1});
  // Código de barras com o DV geral errado.
  EXPECT_FALSE(conferencia::conferir("34196101600000150001090000000160057123457000",
                                     Data(2026, 1, 1)).dv_confere);
}

// Factors 1000 to 9999 repeat every 9000 days, so one factor names several dates and the one
// nearest to hoje wins. For 1016 on 01/06/2037, 10/03/2025 is 4466 days back and 30/10/2049 is
// 4534 days ahead, so the earlier date is chosen.
TEST(Conferencia, VencimentoNoCicloMaisProximoDeHoje) {
  const std::string livre = "1090000000160057123457000";
  const struct {
    const char* fator;
    Data hoje;
    const char* vencimento;  // vazio: sem vencimento
  } casos[] = {
      {"1016", Data(2025, 3, 1), "10/03/2025"},   // segundo ciclo (desde 22/02/2025)
      {"1016", Data(2001, 1, 1), "19/07/2000"},   // primeiro ciclo
      {"1016", Data(2037, 6, 1), "10/03/2025"},   // ainda mais perto do segundo
      {"1016", Data(2049, 10, 1), "30/10/2049"},  // terceiro ciclo (volta em 14/10/2049)
      {"9999", Data(2025, 3, 1), "21/02/2025"},   // o último do primeiro ciclo, vencido há dias
      {"1000", Data(2025, 3, 1), "22/02/2025"},
      {"0500", Data(2026, 1, 1), "19/02/1999"},   // abaixo de 1000 só existe o primeiro ciclo
      {"0000", Data(2026, 1, 1), ""},             // boleto sem vencimento
  };
  for (const auto& caso : casos) {
    const std::string barras = barras_com_fator("341", caso.fator, "0000015000", livre);
    const Conferencia c = conferencia::conferir(barras, caso.hoje);
    EXPECT_EQ(c.fator, caso.fator);
    // An absent date is mapped to the empty text, which lets the 0000 case share the table with
    // the dated ones.
    EXPECT_EQ(c.vencimento ? c.vencimento->br() : "", caso.vencimento)
        << caso.fator << " em " << caso.hoje.br();
    EXPECT_TRUE(c.dv_confere);
    // In the JSON a missing due date is an empty string, not null or an absent key.
    EXPECT_EQ(conferencia::para_json(c)["vencimento"], caso.vencimento);
  }
}

TEST(Conferencia, BancoForaDosImplementadosMostraOQueEComum) {
  // The general check digit is computed here, so the barcode is valid although its bank has no
  // layout. The value digits 0000012345 are cents, read back below as 123.45.
  const std::string barras = barras_com_fator("033", "1016", "0000012345", std::string(25, '7'));
  const Conferencia c = conferencia::conferir(linha_digitavel(barras), Data(2025, 3, 1));
  EXPECT_EQ(c.banco_codigo, "033");
  EXPECT_FALSE(c.implementado);
  EXPECT_EQ(c.banco_nome, "");
  // Without a layout the free field is not cut up; it is still returned whole, as checked at the
  // end.
  EXPECT_TRUE(c.leituras.empty());
  EXPECT_EQ(c.procedencia, "");
  EXPECT_FALSE(c.conferido_com_boleto_real);
  EXPECT_TRUE(c.dv_confere);
  EXPECT_EQ(c.vencimento->br(), "10/03/2025");
  EXPECT_EQ(c.valor, Decimal::de_texto("123.45"));
  EXPECT_EQ(c.campo_livre, std::string(25, '7'));
}

TEST(Conferencia, MapaDaOperacao) {
  const Json j = conferencia::para_json(conferencia::conferir(
      "34191.09008 00000.160051 71234.570001 5 10160000015000", Data(2025, 3, 1)));
  std::vector<std::string> chaves;
  // Keys are collected in iteration order and compared as a list. The expected order is not
  // alphabetical, so this also requires Json to keep insertion order.
  for (const auto& [k, v] : j.items()) chaves.push_back(k);
  EXPECT_EQ(chaves, (std::vector<std::string>{
                        "codigo_barras", "banco_codigo", "banco_nome", "implementado",
                        "dv_confere", "campos_dv_errado", "fator", "vencimento", "valor",
                        "campo_livre", "leituras", "linha_digitavel", "procedencia",
                        "conferido_com_boleto_real"}));
  EXPECT_EQ(j["valor"], 150.0);
  // Checked apart from the equality above so that the amount leaves as a JSON number and not as
  // text.
  EXPECT_TRUE(j["valor"].is_number());
  EXPECT_EQ(j["leituras"][0]["partes"][3]["campo"], "agência");
  // Slices stay strings, which preserves the leading zeros of the branch number.
  EXPECT_EQ(j["leituras"][0]["partes"][3]["valor"], "0057");
  EXPECT_EQ(j["linha_digitavel"], "34191.09008 00000.160051 71234.570001 5 10160000015000");
  // A função que a operação conferir_boleto chama devolve o mesmo mapa (com a data de hoje).
  const Json k = conferencia::conferir_boleto("34195101600000150001090000000160057123457000");
  // The comparison is limited to entries that do not depend on the current date. The due date is
  // left out because its cycle follows today's date and would eventually differ from the one fixed
  // in j.
  EXPECT_EQ(k["codigo_barras"], j["codigo_barras"]);
  EXPECT_EQ(k["leituras"], j["leituras"]);
}

}  // namespace
}  // namespace quelta::boleto
