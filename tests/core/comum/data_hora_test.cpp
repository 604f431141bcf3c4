// Datas e instantes contra datetime do Python (julgar_datas.py): leitura ISO com deslocamentos e
// frações, forma gravada, forma JSON e o calendário; mais a aritmética de meses e a ordem do texto.
#include "core/comum/data_hora.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <random>
#include <sstream>
#include <vector>

#include "core/comum/erros.hpp"
#include "tests/apoio/processo.hpp"

namespace quelta {
namespace {

// Sends one JSON request to the Python script and returns its answer as a map: the first
// tab-separated field of each output line is the key, the rest are the expected values. Callers
// look up by the text they sent, or by std::to_string of the number, so the script must echo keys
// in that form.
std::map<std::string, std::vector<std::string>> julgar(const nlohmann::json& pedido) {
  int status = -1;
  // The JSON is full of double quotes and some texts hold spaces, so it goes through aspas_shell
  // to reach the script as a single argument.
  const std::string saida =
      apoio::executar("/usr/bin/python3 " QUELTA_FONTE "/tests/core/comum/julgar_datas.py " +
                          apoio::aspas_shell(pedido.dump()),
                      &status);
  // EXPECT rather than ASSERT, because ASSERT macros return without a value and this function
  // returns a map. After a failure the map may be short or empty, and callers must cope with
  // missing keys.
  EXPECT_EQ(status, 0);
  std::map<std::string, std::vector<std::string>> r;
  std::istringstream in(saida);
  std::string linha;
  while (std::getline(in, linha)) {
    std::vector<std::string> c;
    std::stringstream ss(linha);
    std::string campo;
    while (std::getline(ss, campo, '\t')) c.push_back(campo);
    // A line that starts with a tab gives an empty first field, which is how the empty text can
    // have an answer of its own.
    r[c[0]] = std::vector<std::string>(c.begin() + 1, c.end());
  }
  return r;
}

TEST(Instante, LeituraIsoContraPython) {
  const std::vector<std::string> textos = {
      "2024-01-01",
      "2024-02-29",
      "2023-02-29",
      "2024-02-30",
      "2024-13-01",
      "2024-01-01T10:20:30",
      "2024-01-01 10:20:30",
      "2024-01-01t10:20:30",
      "2024-01-01T10:20",
      "2024-01-01T10",
      "2024-01-01T10:20:30.5",
      "2024-01-01T10:20:30,25",
      "2024-01-01T10:20:30.000001",
      "2024-01-01T10:20:30.123456",
      "2024-01-01T10:20:30.1234567",  // sétimo dígito truncado
      "2024-01-01T10:20:30.9999999",
      "2024-01-01T10:20:30.",
      "2024-01-01T10:20:30Z",
      "2024-01-01T10:20:30.5Z",
      "2024-01-01T23:30:00-03:00",  // vira o dia em UTC
      "2024-01-01T23:30:00-0300",
      "2024-01-01T23:30:00-03",
      "2024-01-01T00:15:00+05:30",  // volta o dia em UTC
      "2024-03-01T01:00:00+02:00",  // volta para 29/02
      "2024-01-01T10:00:00+00:00",
      "2024-01-01T10:00:00-00:00",
      "2024-01-01T24:00",
      "2024-01-01T23:60",
      "2024-01-01T23:59:60",
      "2024-01-01T1:00",
      "2024-01-01T10:00:00+3",
      "2024-01-01T10:00:00+24:00",
      "2024-01-01T10:00:00 ",
      " 2024-01-01",
      "2024-1-01",
      "9999-12-31T23:59:59.999999",
      "9999-12-31T23:59:59-01:00",  // passaria do ano 9999 em UTC
      "0001-01-01T00:00:00",
      "0001-01-01T00:30:00+01:00",  // antes do ano 1 em UTC
      "",
      "hoje",
  };
  auto juiz = julgar({{"textos", textos}});
  for (const auto& t : textos) {
    // Must come before juiz[t]: operator[] would insert an empty vector for a missing key, and
    // esperado[0] would then read out of bounds.
    ASSERT_TRUE(juiz.count(t)) << t;
    const auto& esperado = juiz[t];
    auto lido = Instante::tentar_iso(t);
    // Both entry points must agree on a refusal: tentar_iso returns empty where de_iso throws.
    if (esperado[0] == "ERR") {
      EXPECT_FALSE(lido.has_value()) << t;
      EXPECT_THROW(Instante::de_iso(t), ValorInvalidoError) << t;
      continue;
    }
    ASSERT_TRUE(lido.has_value()) << t;
    // Two expected columns: stored form, then JSON form. For "2024-01-01T23:30:00-03:00" the UTC
    // instant is 02:30 on 2024-01-02, so both show the next day.
    EXPECT_EQ(lido->armazenado(), esperado[0]) << t;
    EXPECT_EQ(lido->iso(), esperado[1]) << t;
    // Com deslocamento o valor tem zona; sem, é UTC sem zona (como o lido do SQLite).
    EXPECT_EQ(lido->com_zona(), esperado[1].ends_with("+00:00")) << t;
  }
  // O Python aceita, mas aqui só 'T' ou espaço separam a hora e só a forma com hífens vale.
  for (const char* t : {"2024-01-01X10:00", "2024-01-01_10:00", "20240101", "20240101T1000"})
    EXPECT_FALSE(Instante::tentar_iso(t).has_value()) << t;
}

TEST(Instante, FormaGravadaContraPythonEOrdemDoTexto) {
  std::mt19937_64 gerador(20261220);
  // Microseconds from 1970 for 0001-01-01 00:00:00 and 9999-12-31 23:59:59.999999, the first and
  // last instants with a four-digit year.
  const int64_t minimo = -62135596800000000LL, maximo = 253402300799999999LL;
  std::uniform_int_distribution<int64_t> qualquer(minimo, maximo);
  // 400 days on each side of 1970. A uniform draw over almost ten thousand years would hardly ever
  // land here, where the sign of the count changes and rounding toward zero would pick the wrong
  // second or day.
  std::uniform_int_distribution<int64_t> perto(-86400000000LL * 400, 86400000000LL * 400);
  std::vector<int64_t> micros = {minimo, maximo, 0, -1, 1, 951782400000000LL /* 2000-02-29 */};
  for (int i = 0; i < 1500; ++i) micros.push_back(qualquer(gerador));
  for (int i = 0; i < 1500; ++i) micros.push_back(perto(gerador));
  nlohmann::json lista = nlohmann::json::array();
  for (auto m : micros) lista.push_back(m);
  auto juiz = julgar({{"micros", lista}});
  std::vector<std::string> gravados;
  for (auto m : micros) {
    const Instante t(m, false);
    EXPECT_EQ(t.armazenado(), juiz[std::to_string(m)].at(0)) << m;
    // Ida e volta pela forma gravada.
    EXPECT_EQ(Instante::de_iso(t.armazenado()).micros(), m);
    gravados.push_back(t.armazenado());
  }
  // Numbers and texts are sorted independently and then compared position by position, which
  // proves that text order is chronological order. The zone flag is false above and true here, so
  // the stored form must also not depend on it.
  std::sort(micros.begin(), micros.end());
  std::sort(gravados.begin(), gravados.end());
  for (size_t i = 0; i < micros.size(); ++i) EXPECT_EQ(gravados[i], Instante(micros[i], true).armazenado());
}

TEST(Data, CalendarioContraPython) {
  std::mt19937_64 gerador(7);
  // Day counts from 1970-01-01. Among the fixed values below, 59 is 1970-03-01, the day after a
  // 28-day February, and -1 is 1969-12-31.
  std::uniform_int_distribution<int64_t> dist(-719162, 2932896);  // 0001-01-01 .. 9999-12-31
  std::vector<int64_t> dias = {-719162, 2932896, 0, -1, 59, 60, 11016 /* 2000-02-29 */};
  for (int i = 0; i < 3000; ++i) dias.push_back(dist(gerador));
  nlohmann::json lista = nlohmann::json::array();
  for (auto d : dias) lista.push_back(d);
  auto juiz = julgar({{"dias", lista}});
  for (auto n : dias) {
    const auto& esperado = juiz[std::to_string(n)];
    const Data d = Data::de_dias(n);
    EXPECT_EQ(d.iso(), esperado.at(0)) << n;
    EXPECT_EQ(std::to_string(d.dia_da_semana()), esperado.at(1)) << n;
    EXPECT_EQ(d.dias_desde_1970(), n);
    EXPECT_EQ(Data::de_iso(d.iso()), d);
    EXPECT_EQ(Instante::de_data(d).data(), d);
  }
  // One day past either end would need year 0 or year 10000, so it is refused instead of wrapping.
  EXPECT_THROW(Data::de_dias(-719163), ValorInvalidoError);
  EXPECT_THROW(Data::de_dias(2932897), ValorInvalidoError);
}

TEST(Data, ConstrucaoLeituraEMeses) {
  EXPECT_THROW(Data(2024, 2, 30), ValorInvalidoError);
  EXPECT_THROW(Data(2023, 2, 29), ValorInvalidoError);
  // 1900 divides by 100 but not by 400, so it is not a leap year; 2000 divides by 400 and is.
  EXPECT_THROW(Data(1900, 2, 29), ValorInvalidoError);
  EXPECT_NO_THROW(Data(2000, 2, 29));
  EXPECT_THROW(Data(2024, 0, 1), ValorInvalidoError);
  // EXPECT_THROW checks only the type, so the message needs its own try block; FAIL() catches the
  // case where nothing is thrown.
  try {
    Data::de_iso("2024-02-30");
    FAIL();
  } catch (const ValorInvalidoError& e) {
    EXPECT_STREQ(e.what(), "Data inválida: 2024-02-30");
  }
  EXPECT_EQ(Data(2026, 12, 20).br(), "20/12/2026");
  EXPECT_EQ(Data(5, 1, 2).iso(), "0005-01-02");
  EXPECT_EQ(Data(), Data(1970, 1, 1));
  // O prefixo de data de um texto com hora vale a data escrita, não a de UTC.
  EXPECT_EQ(Data::de_iso("2024-01-01T23:30:00-03:00"), Data(2024, 1, 1));
  EXPECT_EQ(Data::de_iso("2024-01-01 10:00:00.000000"), Data(2024, 1, 1));
  // The time part is validated even though only the date is kept.
  EXPECT_FALSE(Data::tentar_iso("2024-01-01T25:00").has_value());
  EXPECT_FALSE(Data::tentar_iso("2024-01-01lixo").has_value());
  EXPECT_FALSE(Data::tentar_iso("01/02/2024").has_value());

  // The day is kept when the target month has it and otherwise drops to that month's last day.
  // 2024-05-31 plus 25 months is two years and one month, June 2026, so 31 becomes 30; 2024-05-10
  // minus 29 months crosses two year ends and lands in December 2021.
  struct Caso {
    Data de;
    int meses;
    Data para;
  } casos[] = {
      {Data(2024, 1, 31), 1, Data(2024, 2, 29)},  {Data(2023, 1, 31), 1, Data(2023, 2, 28)},
      {Data(2024, 3, 31), -1, Data(2024, 2, 29)}, {Data(2024, 12, 15), 1, Data(2025, 1, 15)},
      {Data(2024, 1, 15), -1, Data(2023, 12, 15)}, {Data(2024, 5, 31), 25, Data(2026, 6, 30)},
      {Data(2024, 5, 10), -29, Data(2021, 12, 10)}, {Data(2024, 5, 10), 0, Data(2024, 5, 10)},
  };
  for (const auto& c : casos) EXPECT_EQ(c.de.mais_meses(c.meses), c.para) << c.de.iso() << " " << c.meses;
  EXPECT_THROW(Data(9999, 12, 1).mais_meses(1), ValorInvalidoError);
  EXPECT_EQ(Data(2024, 2, 28).mais_dias(2), Data(2024, 3, 1));
  EXPECT_EQ(Data::dias_no_mes(2100, 2), 28);
}

TEST(Instante, AgoraEOperacoes) {
  const Instante agora = agora_utc();
  EXPECT_TRUE(agora.com_zona());
  const auto sistema = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
  // Five seconds of slack in microseconds, since the two clock readings happen at different
  // moments.
  EXPECT_LE(std::abs(sistema - agora.micros()), 5000000);
  // Always 26 characters, with all six fraction digits even when they are zero; the text ordering
  // tested above relies on this fixed width.
  EXPECT_EQ(agora.armazenado().size(), 26u);
  const auto hoje = Data::hoje_local().dias_desde_1970();
  // Local and UTC dates may differ by one day depending on the time zone and the hour.
  EXPECT_LE(std::abs(hoje - Data::hoje_utc().dias_desde_1970()), 1);

  const Instante t = Instante::de_iso("2024-01-01T10:00:00Z");
  EXPECT_EQ(t.mais_segundos(1.5).iso(), "2024-01-01T10:00:01.500000+00:00");
  EXPECT_EQ(t.mais_segundos(-0.000001).armazenado(), "2024-01-01 09:59:59.999999");
  EXPECT_EQ(t.com_zona(false).iso(), "2024-01-01T10:00:00");
  // Neither NaN nor 1e300 seconds fits a 64-bit microsecond count, and converting such a double to
  // an integer is undefined behaviour, so both must end in an exception.
  EXPECT_THROW(t.mais_segundos(std::nan("")), ValorInvalidoError);
  EXPECT_THROW(t.mais_segundos(1e300), ValorInvalidoError);
  // Equality looks at the instant alone: the left side has a zone and the right one has none, yet
  // both are 13:00 UTC.
  EXPECT_EQ(Instante::de_iso("2024-01-01T10:00:00-03:00"), Instante::de_iso("2024-01-01 13:00:00"));
  EXPECT_LT(Instante::de_iso("1969-12-31T23:59:59.999999"), Instante());
  // One microsecond before 1970 belongs to the previous day, so the division into days must round
  // down; truncating -1 / 86400000000 gives 0, which would be 1970-01-01.
  EXPECT_EQ(Instante(-1, false).data(), Data(1969, 12, 31));
  EXPECT_EQ(Instante::de_data(Data(2024, 3, 1), true).iso(), "2024-03-01T00:00:00+00:00");
}

}  // namespace
}  // namespace quelta
