// CPF e CNPJ: forma gravada e dígitos verificadores, com exemplos publicados (o CNPJ alfanumérico
// "12.ABC.345/01DE-35" é o exemplo da Receita) e as mutações que cada dígito deve pegar.
#include "core/comum/documento.hpp"

#include <gtest/gtest.h>

namespace quelta {
namespace {

TEST(Documento, FormaEDigitosVerificadores) {
  struct Caso {
    const char* digitado;
    const char* forma;  // documento::normalizar
    bool cpf, cnpj, confere;
  } casos[] = {
      {"111.444.777-35", "11144477735", true, false, true},
      {"123.456.789-09", "12345678909", true, false, true},
      {"123.456.789-08", "12345678908", true, false, false},
      {"111.111.111-11", "11111111111", true, false, false},  // repetição: conta fecha, número não existe
      {"11.222.333/0001-81", "11222333000181", false, true, true},
      {"11.222.333/0001-80", "11222333000180", false, true, false},
      {"12.ABC.345/01DE-35", "12ABC34501DE35", false, true, true},
      {" 12.abc.345/01de-35 ", "12ABC34501DE35", false, true, true},
      {"12.ABC.345/01DF-35", "12ABC34501DF35", false, true, false},  // letra trocada muda o DV
      {"12.ABC.345/01DE-3A", "12ABC34501DE3A", false, false, false},  // DV é sempre dígito
      {"00.000.000/0000-00", "00000000000000", false, true, false},
      {"123", "123", false, false, false},
  };
  for (const Caso& c : casos) {
    const std::string f = documento::normalizar(c.digitado);
    EXPECT_EQ(f, c.forma) << c.digitado;
    EXPECT_EQ(documento::forma_cpf(f), c.cpf) << c.digitado;
    EXPECT_EQ(documento::forma_cnpj(f), c.cnpj) << c.digitado;
    EXPECT_EQ(documento::digitos_conferem(f), c.confere) << c.digitado;
    const std::string aviso = documento::aviso(f);
    if (c.confere || (!c.cpf && !c.cnpj)) EXPECT_EQ(aviso, "") << c.digitado;
    else EXPECT_EQ(aviso, c.cpf ? "CPF com dígitos verificadores inválidos; confira o número."
                                : "CNPJ com dígitos verificadores inválidos; confira o número.");
  }
  // Cada caractere de um CNPJ alfanumérico válido trocado pelo seguinte ("1" -> "2", "D" -> "E")
  // é pego pelos verificadores. (Letras a 11 ou 22 posições uma da outra, como "D" e "Z", valem o
  // mesmo no módulo 11: limite da regra, não do cálculo.)
  const std::string bom = "12ABC34501DE35";
  for (size_t i = 0; i < bom.size(); ++i) {
    std::string m = bom;
    m[i] = m[i] == '9' ? '0' : static_cast<char>(m[i] + 1);
    EXPECT_FALSE(documento::digitos_conferem(m)) << m;
  }
}

}  // namespace
}  // namespace quelta
