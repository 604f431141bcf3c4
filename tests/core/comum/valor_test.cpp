// valor_json: o que cada tipo de valor gravado vira na resposta à página.
#include "core/comum/valor.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quelta {
namespace {

TEST(ValorJson, CadaTipo) {
  struct Caso {
    Valor valor;
    const char* json;
  } casos[] = {
      {Nulo{}, "null"},
      {int64_t{-42}, "-42"},
      {int64_t{9007199254740993}, "9007199254740993"},  // inteiro continua exato
      {true, "true"},
      {Decimal::de_texto("0.10"), "0.1"},
      {Decimal::de_texto("1234.56"), "1234.56"},
      {Decimal::de_texto("-2.35"), "-2.35"},
      {Decimal::de_texto("10.00"), "10.0"},
      {Decimal(), "0.0"},
      {std::string("Pão \"francês\""), "\"Pão \\\"francês\\\"\""},
      {Data(2026, 12, 20), "\"2026-12-20\""},
      {Instante::de_iso("2026-12-20 20:52:39.123456"), "\"2026-12-20T20:52:39.123456\""},
      {Instante::de_iso("2026-12-20 20:52:39.000000"), "\"2026-12-20T20:52:39\""},
      {Instante::de_iso("2026-12-20T17:52:39.5-03:00"), "\"2026-12-20T20:52:39.500000+00:00\""},
  };
  for (const auto& c : casos) EXPECT_EQ(valor_json(c.valor).dump(), c.json) << c.json;
  // Decimal vai como número de ponto flutuante, não como texto.
  EXPECT_TRUE(valor_json(Decimal::de_texto("5")).is_number_float());
  EXPECT_TRUE(valor_json(std::string("5")).is_string());
}

}  // namespace
}  // namespace quelta
