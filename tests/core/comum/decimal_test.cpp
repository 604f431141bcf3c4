// Decimal contra o módulo decimal do Python (gerar_casos_decimal.py, semente fixa) e uma tabela
// curta dos casos que o resto do programa usa por nome (regra da página, empates, estouros).
#include "core/comum/decimal.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <sstream>
#include <vector>

#include "core/comum/erros.hpp"
#include "tests/apoio/processo.hpp"

namespace quelta {
namespace {

std::vector<std::string> campos(const std::string& linha) {
  std::vector<std::string> r;
  size_t i = 0;
  while (true) {
    size_t j = linha.find('\t', i);
    r.push_back(linha.substr(i, j == std::string::npos ? std::string::npos : j - i));
    if (j == std::string::npos) break;
    i = j + 1;
  }
  return r;
}

Arredondamento modo(const std::string& m) {
  if (m == "HALF_UP") return Arredondamento::HALF_UP;
  if (m == "HALF_EVEN") return Arredondamento::HALF_EVEN;
  if (m == "DOWN") return Arredondamento::DOWN;
  throw std::runtime_error("modo desconhecido " + m);
}

template <typename F>
std::string ou_erro(F f) {
  try {
    return f();
  } catch (const ValorInvalidoError& e) {
    // A mensagem é para o usuário: tem de dizer o que houve, em português.
    if (std::strncmp(e.what(), "Valor numérico inválido: ", 25) != 0)
      return std::string("mensagem inesperada: ") + e.what();
    return "ERR";
  }
}

double ler_double(const std::string& s) {
  double v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) throw std::runtime_error("double " + s);
  return v;
}

// Resultado de uma linha de caso segundo o nosso Decimal.
std::string calcular(const std::vector<std::string>& c) {
  const std::string& op = c[0];
  auto D = [](const std::string& s) { return Decimal::de_texto(s); };
  if (op == "texto") return ou_erro([&] { return Decimal::de_texto(c[1]).texto(); });
  if (op == "double") return ou_erro([&] { return Decimal::de_double(ler_double(c[1])).texto(); });
  if (op == "quant")
    return ou_erro([&] { return D(c[1]).quantizar(std::stoi(c[2]), modo(c[3])).texto(); });
  if (op == "soma") return ou_erro([&] { return (D(c[1]) + D(c[2])).texto(); });
  if (op == "sub") return ou_erro([&] { return (D(c[1]) - D(c[2])).texto(); });
  if (op == "mul") return ou_erro([&] { return (D(c[1]) * D(c[2])).texto(); });
  if (op == "div")
    return ou_erro([&] { return D(c[1]).dividir(D(c[2]), std::stoi(c[3]), modo(c[4])).texto(); });
  if (op == "cmp") {
    auto o = D(c[1]) <=> D(c[2]);
    const bool igual = D(c[1]) == D(c[2]);
    if (igual != (o == 0)) return "== e <=> discordam";
    return o < 0 ? "-1" : (o > 0 ? "1" : "0");
  }
  if (op == "pdouble") {
    // Igualdade de bits: o double mais próximo, não um vizinho.
    return D(c[1]).para_double() == ler_double(c[2]) ? c[2] : "outro double";
  }
  return "operação desconhecida";
}

TEST(DecimalContraPython, TodasAsOperacoes) {
  int status = -1;
  const std::string saida = apoio::executar(
      "/usr/bin/python3 " QUELTA_FONTE "/tests/core/comum/gerar_casos_decimal.py 20261220 3000",
      &status);
  ASSERT_EQ(status, 0) << "o gerador de casos falhou";
  std::istringstream in(saida);
  std::string linha;
  std::map<std::string, int> por_operacao;
  int falhas = 0;
  while (std::getline(in, linha)) {
    auto c = campos(linha);
    ASSERT_GE(c.size(), 3u) << linha;
    ++por_operacao[c[0]];
    const std::string esperado = c.back();
    const std::string obtido = calcular(c);
    if (obtido != esperado && ++falhas <= 25)
      ADD_FAILURE() << linha << "\n  obtido: " << obtido << "\n  esperado: " << esperado;
  }
  EXPECT_EQ(falhas, 0);
  // O gerador tem de ter produzido casos de cada tipo, senão o teste não julga nada.
  for (const char* op : {"texto", "double", "quant", "soma", "sub", "mul", "div", "cmp", "pdouble"})
    EXPECT_GT(por_operacao[op], 500) << op;
}

TEST(Decimal, RegraDaPagina) {
  struct Caso {
    const char* entrada;
    const char* esperado;  // nullptr: recusado
  } casos[] = {
      {"", "0"},
      {"   ", "0"},
      {"\u00a012,50\u00a0", "12.50"},
      {"1.234,56", "1234.56"},
      {"1.234.567,8", "1234567.8"},
      {"1.234", "1.234"},  // sem vírgula o ponto é decimal
      {"-0,5", "-0.5"},
      {",5", "0.5"},
      {"10", "10"},
      {"1,2,3", nullptr},
      {"1,234.5", nullptr},  // vírgula antes do ponto não é a escrita brasileira
      {"1.234,5.0", nullptr},
      {"12,5a", nullptr},
      {"R$ 10,00", nullptr},
      {"NaN", nullptr},
      {"1 000", nullptr},
  };
  for (const auto& c : casos) {
    if (c.esperado) {
      EXPECT_EQ(Decimal::da_pagina(c.entrada).texto(), c.esperado) << c.entrada;
    } else {
      EXPECT_THROW(Decimal::da_pagina(c.entrada), ValorInvalidoError) << c.entrada;
    }
  }
  try {
    Decimal::da_pagina("abc");
    FAIL();
  } catch (const ValorInvalidoError& e) {
    EXPECT_STREQ(e.what(), "Valor numérico inválido: abc");
  }
}

TEST(Decimal, DeDoubleUsaAEscritaMaisCurta) {
  EXPECT_EQ(Decimal::de_double(0.1).texto(), "0.1");
  EXPECT_EQ(Decimal::de_double(1.005).texto(), "1.005");
  EXPECT_EQ(Decimal::de_double(1.005).quantizar(2).texto(), "1.01");  // e não 1.00 do binário
  EXPECT_EQ(Decimal::de_double(-0.0).texto(), "0.0");
  EXPECT_EQ(Decimal::de_double(3.0).texto(), "3.0");  // como repr() do Python
  EXPECT_EQ(Decimal::de_double(4.602736565762275e+16).texto(), "46027365657622750");
  EXPECT_EQ(Decimal::de_double(1e20).texto(), "100000000000000000000");
  EXPECT_THROW(Decimal::de_double(std::nan("")), ValorInvalidoError);
  EXPECT_THROW(Decimal::de_double(INFINITY), ValorInvalidoError);
  EXPECT_THROW(Decimal::de_double(1e300), ValorInvalidoError);
}

TEST(Decimal, ArredondamentoEmEmpates) {
  struct Caso {
    const char* valor;
    Arredondamento modo;
    const char* esperado;
  } casos[] = {
      {"-2.345", Arredondamento::HALF_UP, "-2.35"},  {"2.345", Arredondamento::HALF_UP, "2.35"},
      {"2.345", Arredondamento::HALF_EVEN, "2.34"},  {"2.355", Arredondamento::HALF_EVEN, "2.36"},
      {"-2.345", Arredondamento::HALF_EVEN, "-2.34"}, {"-2.349", Arredondamento::DOWN, "-2.34"},
      {"0.005", Arredondamento::HALF_UP, "0.01"},    {"-0.004", Arredondamento::HALF_UP, "0.00"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(Decimal::de_texto(c.valor).quantizar(2, c.modo).texto(), c.esperado) << c.valor;
  EXPECT_EQ(Decimal::de_texto("5").quantizar(4).texto(), "5.0000");
  EXPECT_EQ(Decimal::de_texto("9999999999999999999999999999999999999.9").quantizar(0).texto(),
            "1" + std::string(37, '0'));
  // Aumentar a escala pode passar de 38 dígitos; a escala pedida não é trocada por outra.
  EXPECT_THROW(Decimal::de_texto(std::string(37, '9') + ".9").quantizar(2), ValorInvalidoError);
}

TEST(Decimal, DivisaoArredondaOQuocienteExato) {
  auto D = [](const char* s) { return Decimal::de_texto(s); };
  EXPECT_EQ(D("1").dividir(D("8"), 2).texto(), "0.13");
  EXPECT_EQ(D("1").dividir(D("8"), 2, Arredondamento::HALF_EVEN).texto(), "0.12");
  EXPECT_EQ(D("-1").dividir(D("8"), 2).texto(), "-0.13");
  EXPECT_EQ(D("100").dividir(D("3"), 2).texto(), "33.33");
  EXPECT_EQ(D("2").dividir(D("3"), 38).texto(), "0." + std::string(37, '6') + "7");
  // Dividendo que passa de 128 bits depois do alinhamento (37 dígitos, escala 38 pedida).
  EXPECT_EQ(D("0.1234567890123456789012345678901234567").dividir(D("0.3"), 38).texto(),
            "0.41152263004115226300411522630041152233");
  try {
    D("1").dividir(D("0.00"), 2);
    FAIL();
  } catch (const ValorInvalidoError& e) {
    EXPECT_STREQ(e.what(), "Valor numérico inválido: divisão por zero");
  }
}

TEST(Decimal, ComparacaoEConstrucao) {
  auto D = [](const char* s) { return Decimal::de_texto(s); };
  EXPECT_EQ(D("5.49"), D("5.490"));
  EXPECT_LT(D("-5.491"), D("-5.49"));
  EXPECT_EQ(D("0.00"), Decimal());
  EXPECT_EQ(D("1E+2").texto(), "100");
  EXPECT_EQ(D("1e-3").texto(), "0.001");
  EXPECT_EQ(D("-12.50").texto(), "-12.50");
  EXPECT_EQ(Decimal::de_coeficiente(-235, 2).texto(), "-2.35");
  EXPECT_EQ(Decimal::de_inteiro(INT64_MIN).texto(), "-9223372036854775808");
  EXPECT_EQ(D("-12.99").para_inteiro(), -12);
  EXPECT_THROW(D("9223372036854775808").para_inteiro(), ValorInvalidoError);
  EXPECT_FALSE(Decimal::tentar_texto("1,5").has_value());
  EXPECT_EQ(D("99999999999999999999999999999999999999").texto(), std::string(38, '9'));
  EXPECT_THROW(D("100000000000000000000000000000000000000"), ValorInvalidoError);
  EXPECT_THROW(Decimal::de_coeficiente(-static_cast<__int128>(1) << 127, 0), ValorInvalidoError);
  // O produto que passa de 38 dígitos, um de 38 que soma e estoura.
  EXPECT_THROW(D("10000000000000000000") * D("10000000000000000000"), ValorInvalidoError);
  EXPECT_THROW(D(std::string(38, '9').c_str()) + D("1"), ValorInvalidoError);
  // Soma de dois de 38 dígitos na mesma escala: passa de 2^127 antes de caber tirando o zero.
  const std::string quase = std::string(37, '9') + ".0";
  EXPECT_EQ((D(quase.c_str()) + D(quase.c_str())).texto(), "1" + std::string(36, '9') + "8");
  EXPECT_THROW(D(("-" + std::string(38, '9')).c_str()) - D(std::string(38, '9').c_str()),
               ValorInvalidoError);
  // Zeros à direita tirados quando o produto passaria de 38 dígitos: o valor segue exato.
  EXPECT_EQ((D("1.00000000000000000000") * D("2.00000000000000000000")).texto(),
            "2." + std::string(37, '0'));
}

TEST(Decimal, CabeEmDigitosInteiros) {
  auto D = [](const char* s) { return Decimal::de_texto(s); };
  EXPECT_TRUE(D("99999999.99").cabe_em(10, 2));
  EXPECT_FALSE(D("99999999.995").cabe_em(10, 2));  // HALF_UP vira 100000000.00
  EXPECT_TRUE(D("-99999999.994").cabe_em(10, 2));
  EXPECT_FALSE(D("100000000").cabe_em(10, 2));
  EXPECT_TRUE(D("0.0001").cabe_em(5, 4));
  EXPECT_TRUE(D(std::string(33, '9').c_str()).cabe_em(40, 5));
  EXPECT_FALSE(D(std::string(34, '9').c_str()).cabe_em(40, 5));  // 39 dígitos na escala 5
  EXPECT_FALSE(D("1").cabe_em(2, 3));
  EXPECT_EQ(D("0.5").digitos_inteiros(), 0);
  EXPECT_EQ(D("-123.45").digitos_inteiros(), 3);
}

}  // namespace
}  // namespace quelta
