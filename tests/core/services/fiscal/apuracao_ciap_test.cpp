// CIAP: as parcelas de um crédito (a regular, a última com o resto e a regra que não deixa a
// última negativa), a janela de parcelas pelo mês da entrada, o bem encerrado, o demonstrativo do
// mês e o cadastro dos bens pelo motor de cadastros.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/services/cadastros/cadastro_service.hpp"
#include "core/services/fiscal/ciap.hpp"
#include "tests/core/services/fiscal/apuracao_apoio.hpp"

using namespace quelta;

namespace {

Decimal d(const char* t) { return Decimal::de_texto(t); }

class Ciap : public apuracao_apoio::Apuracao {
 protected:
  Json demonstrativo(int64_t ano, int64_t mes) {
    auto s = empresa();
    return fiscal::ciap(s, ano, mes);
  }
};

}  // namespace

TEST(CiapParcelas, RegularUltimaEForaDaJanela) {
  struct Caso {
    const char* credito;
    int64_t n, i;
    const char* esperado;
  };
  const Caso casos[] = {
      {"1000.00", 48, 1, "20.83"}, {"1000.00", 48, 47, "20.83"}, {"1000.00", 48, 48, "20.99"},
      {"1000.00", 48, 49, "0"},    {"1000.00", 48, 0, "0"},      {"1000.00", 0, 1, "0"},
      {"1000.00", -3, 1, "0"},     {"100.00", 1, 1, "100.00"},
      // 0,72 ÷ 48 = 0,015, que vai a 0,02 (par): 0,02 × 48 passaria do crédito e a última seria
      // -0,22. A regular cai para 0,01 e a última fica com 0,25.
      {"0.72", 48, 1, "0.01"},     {"0.72", 48, 48, "0.25"},
      // 2,00 em 3: 0,67 × 3 = 2,01 passaria do crédito; 0,66 + 0,66 + 0,68.
      {"2.00", 3, 1, "0.66"},      {"2.00", 3, 3, "0.68"},
      // Metade para o par sem passar do crédito: 0,125 -> 0,12.
      {"1.00", 8, 1, "0.12"},      {"1.00", 8, 8, "0.16"},
  };
  for (const Caso& c : casos)
    EXPECT_EQ(fiscal::valor_parcela(d(c.credito), c.n, c.i), d(c.esperado)) << c.credito << " " << c.n << " " << c.i;
}

TEST(CiapParcelas, AsParcelasSomamOCreditoENenhumaENegativa) {
  for (int64_t centavos : {1, 7, 47, 48, 49, 72, 95, 100, 119, 200, 4801, 99999, 100000, 123457}) {
    for (int64_t n : {1, 2, 3, 7, 12, 47, 48}) {
      const Decimal credito = Decimal::de_coeficiente(centavos, 2);
      Decimal soma = Decimal::de_coeficiente(0, 2);
      for (int64_t i = 1; i <= n; ++i) {
        const Decimal p = fiscal::valor_parcela(credito, n, i);
        EXPECT_GE(p.sinal(), 0) << credito.texto() << " em " << n << ", parcela " << i;
        soma += p;
      }
      EXPECT_EQ(soma, credito) << credito.texto() << " em " << n;
    }
  }
}

TEST_F(Ciap, DemonstrativoPelaJanelaDoBem) {
  // Entrada no último dia de janeiro: janeiro já é a parcela 1.
  bem("Forno", "2025-01-31T21:30:00", "1000.00");
  bem("Balcão", "2025-03-10", "480.00", 12, "2025-06-15");
  bem("Vendido antes", "2025-01-05", "100.00", 48, "", false);

  struct Caso {
    int64_t ano, mes;
    double forno, balcao;
    int64_t parcela_forno;
    const char* situacao_forno;
  };
  const Caso casos[] = {
      {2024, 12, 0, 0, 0, "Fora da janela"},   {2025, 1, 20.83, 0, 1, "Apropriando"},
      {2025, 6, 20.83, 40, 6, "Apropriando"},  {2025, 7, 20.83, 0, 7, "Apropriando"},
      {2028, 12, 20.99, 0, 48, "Apropriando"}, {2029, 1, 0, 0, 48, "Fora da janela"},
  };
  for (const Caso& c : casos) {
    const Json r = demonstrativo(c.ano, c.mes);
    SCOPED_TRACE(r.dump());
    EXPECT_EQ(r["bens"], 2);
    ASSERT_EQ(r["linhas"].size(), 2u);
    const Json& forno = r["linhas"][0];
    const Json& balcao = r["linhas"][1];
    EXPECT_EQ(forno["descricao"], "Forno");
    EXPECT_EQ(forno["credito_mes"], c.forno);
    EXPECT_EQ(forno["parcela_atual"], c.parcela_forno);
    EXPECT_EQ(forno["situacao"], c.situacao_forno);
    EXPECT_EQ(balcao["credito_mes"], c.balcao);
    // Encerrado é encerrado no mês do encerramento (que ainda credita) e nos seguintes.
    EXPECT_EQ(balcao["situacao"], "Encerrado");
    EXPECT_EQ(r["total_credito_mes"], c.forno + c.balcao);
  }
  const Json jan = demonstrativo(2025, 1);
  EXPECT_EQ(jan["competencia"], "01/2025");
  EXPECT_EQ(jan["linhas"][0]["data_entrada"], "2025-01-31T21:30:00");
  EXPECT_EQ(jan["linhas"][0]["valor_icms_credito"], 1000.0);
  EXPECT_EQ(jan["linhas"][0]["numero_parcelas"], 48);
}

TEST_F(Ciap, CompetenciaInvalida) {
  const std::tuple<int64_t, int64_t, const char*> casos[] = {
      {2025, 13, "Mês inválido (use 1 a 12)."}, {2025, 0, "Mês inválido (use 1 a 12)."},
      {1999, 12, "Ano inválido."},              {2101, 1, "Ano inválido."},
  };
  for (const auto& [ano, mes, erro] : casos) {
    try {
      demonstrativo(ano, mes);
      ADD_FAILURE() << ano << "/" << mes;
    } catch (const SistemaInvalidoError& e) {
      EXPECT_STREQ(e.what(), erro);
    }
  }
  EXPECT_EQ(demonstrativo(2000, 1)["bens"], 0);
  EXPECT_EQ(demonstrativo(2100, 12)["bens"], 0);
}

TEST_F(Ciap, CadastroDosBensPeloMotor) {
  auto s = empresa();
  auto salvo = cadastro::salvar(s, "bens_imobilizados",
                                Json{{"descricao", "Câmara fria"}, {"data_entrada", "2025-02-01"}, {"valor_icms_credito", "1.200,00"}});
  EXPECT_EQ(salvo.registro.inteiro("numero_parcelas"), 48);
  EXPECT_EQ(salvo.registro.decimal("valor_icms_credito"), d("1200.00"));
  EXPECT_EQ(MENSAGEM_DE(cadastro::salvar(s, "bens_imobilizados", Json{{"descricao", "X"}, {"data_entrada", "2025-02-01"},
                                                                       {"valor_icms_credito", "10"}, {"numero_parcelas", 49}})),
            "Parcelas não pode ser maior que 48.");
  EXPECT_EQ(MENSAGEM_DE(cadastro::salvar(s, "bens_imobilizados",
                                         Json{{"descricao", "X"}, {"data_entrada", "2025-02-01"}, {"valor_icms_credito", "0"}})),
            "O ICMS a creditar deve ser maior que zero.");
  const Json r = fiscal::ciap(s, 2025, 2);
  ASSERT_EQ(r["bens"], 1) << r.dump();
  EXPECT_EQ(r["linhas"][0]["credito_mes"], 25.0);
}
