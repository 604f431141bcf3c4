// Aritmética comum do boleto: fator, campo de valor, módulos, código de barras e linha digitável.
#include "core/boleto/nucleo.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace quelta::boleto {
namespace {

// Espera BoletoError com exatamente este texto.
template <typename F>
void espera_erro(F&& f, const std::string& mensagem) {
  try {
    f();
    ADD_FAILURE() << "não lançou; esperava: " << mensagem;
  } catch (const BoletoError& e) {
    EXPECT_EQ(e.what(), mensagem);
  }
}

TEST(Nucleo, FatorVencimentoNasViradasDoCiclo) {
  struct Caso {
    Data data;
    int fator;
  } casos[] = {
      {Data(2000, 7, 3), 1000},    // primeiro dia aceito
      {Data(2000, 7, 4), 1001},
      {Data(2025, 2, 21), 9999},   // fim do primeiro ciclo
      {Data(2025, 2, 22), 1000},   // recomeço
      {Data(2025, 3, 1), 1007},
      {Data(2025, 3, 10), 1016},
      {Data(2049, 10, 13), 9999},  // fim do segundo ciclo
      {Data(2049, 10, 14), 1000},
      {Data(2074, 6, 4), 9999},
      {Data(2074, 6, 5), 1000},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(fator_vencimento(c.data), c.fator) << c.data.iso();
    EXPECT_EQ(fator_vencimento(Instante::de_data(c.data)), c.fator) << c.data.iso();
  }
  // Um instante conta pela data gravada: 23:59 UTC do dia 21 ainda é 9999.
  EXPECT_EQ(fator_vencimento(Instante::de_iso("2025-02-21 23:59:59.999999")), 9999);
  EXPECT_EQ(BASE_FATOR, Data(1997, 10, 7));
}

TEST(Nucleo, FatorRecusaDatasAntesDe2000) {
  espera_erro([] { fator_vencimento(Data(2000, 7, 2)); },
              "Vencimento 02/07/2000 fora da faixa aceita pelo boleto (a partir de 03/07/2000).");
  espera_erro([] { fator_vencimento(Data(1997, 10, 7)); },
              "Vencimento 07/10/1997 fora da faixa aceita pelo boleto (a partir de 03/07/2000).");
}

TEST(Nucleo, CampoDeValorArredondaMeioParaCima) {
  struct Caso {
    const char* valor;
    const char* campo;
  } casos[] = {
      {"150.005", "0000015001"}, {"0", "0000000000"},          {"150", "0000015000"},
      {"0.014", "0000000001"},   {"-0.004", "0000000000"},     {"2.345", "0000000235"},
      {"99999999.99", "9999999999"}, {"99999999.994", "9999999999"},
  };
  for (const auto& c : casos) EXPECT_EQ(centavos(Decimal::de_texto(c.valor)), c.campo) << c.valor;
  EXPECT_EQ(centavos(std::nullopt), "0000000000");
  EXPECT_EQ(centavos(1.005), "0000000101");  // o número é lido pela escrita decimal, não pelo binário
}

TEST(Nucleo, CampoDeValorRecusaNegativoEValorQueNaoCabe) {
  espera_erro([] { centavos(Decimal::de_texto("-0.01")); }, "Boleto não aceita valor negativo.");
  // Com 10 dígitos à direita, 100000000.00 viraria um boleto de R$ 0,00.
  for (const char* v : {"100000000.00", "99999999.995", "123456789012.34", "1e37"}) {
    try {
      centavos(Decimal::de_texto(v));
      ADD_FAILURE() << v << " foi aceito";
    } catch (const BoletoError& e) {
      EXPECT_NE(std::string(e.what()).find("não cabe no campo de valor"), std::string::npos);
    }
  }
  EXPECT_THROW(centavos(std::nan("")), BoletoError);
  EXPECT_THROW(centavos(-1e-3 * 20), BoletoError);
  EXPECT_THROW(montar_codigo_barras("341", Data(2025, 3, 10), Decimal::de_texto("100000000"),
                                    "1090000000160057123457000"),
               BoletoError);
}

TEST(Nucleo, NumCortaAEsquerdaENumEstritoRecusaCorteSignificativo) {
  EXPECT_EQ(num("12.345-6", 4), "3456");
  EXPECT_EQ(num(123456789, 8), "23456789");
  EXPECT_EQ(num("", 3), "000");
  EXPECT_EQ(num("7", 3), "007");
  EXPECT_EQ(num_estrito("0012345", 5, "Conta"), "12345");
  EXPECT_EQ(num_estrito(42, 5, "Sequencial"), "00042");
  EXPECT_THROW(num_estrito(100000, 5, "Sequencial"), BoletoError);
}

// Identificadores digitados: dígitos e pontos de agrupamento passam; o dígito verificador colado
// com hífen ("0057-1", com zero à esquerda que o corte antigo deixava cair calado), letras e
// vazio são recusados nomeando o campo.
TEST(Nucleo, IdentificadorSoComDigitosEPontos) {
  const std::string so_digitos = "” deve ter só dígitos (pontos de agrupamento são aceitos). Informe-o sem o "
                                 "dígito verificador e sem hífen: o dígito verificador não faz parte do número.";
  struct Caso {
    const char* valor;
    int tamanho;
    const char* campo;
    std::string esperado;  // os dígitos, ou a mensagem
  };
  const Caso casos[] = {
      {"0057", 4, "Agência", "0057"},
      {" 57 ", 4, "Agência", "0057"},
      {"12.345", 7, "Conta", "0012345"},
      {"0057-1", 4, "Agência", "Agência “0057-1" + so_digitos},
      {"01234-5", 5, "Conta", "Conta “01234-5" + so_digitos},
      {"12345X", 8, "Conta", "Conta “12345X" + so_digitos},
      {"1 234", 5, "Carteira", "Carteira “1 234" + so_digitos},
      {"１２３", 5, "Carteira", "Carteira “１２３" + so_digitos},
      {"", 4, "Agência", "Informe o campo Agência da conta de cobrança."},
      {"  ", 4, "Conta", "Informe o campo Conta da conta de cobrança."},
      {"...", 4, "Conta", "Informe o campo Conta da conta de cobrança."},
      {"123456", 5, "Conta", "Conta “123456” tem mais de 5 dígitos; o boleto não comporta esse número inteiro."},
  };
  for (const Caso& c : casos) {
    std::string obtido;
    try {
      obtido = num_estrito(c.valor, c.tamanho, c.campo);
    } catch (const BoletoError& e) {
      obtido = e.what();
    }
    EXPECT_EQ(obtido, c.esperado) << c.valor;
  }
}

TEST(Nucleo, ExemploItauCompleto) {
  const std::string barras = montar_codigo_barras("341", Data(2025, 3, 10),
                                                  Decimal::de_texto("150.00"),
                                                  "1090000000160057123457000");
  EXPECT_EQ(barras, "34195101600000150001090000000160057123457000");
  EXPECT_EQ(linha_digitavel(barras), "34191.09008 00000.160051 71234.570001 5 10160000015000");
  EXPECT_EQ(linha_digitavel(barras, false), "34191090080000016005171234570001510160000015000");
  EXPECT_TRUE(conferir(barras));
  // Um instante na mesma data dá o mesmo código; separadores no campo livre são ignorados.
  EXPECT_EQ(montar_codigo_barras("341", Instante::de_iso("2025-03-10T18:00:00"),
                                 Decimal::de_texto("150"), "109/00000001-6 0057 12345-7 000"),
            barras);
}

TEST(Nucleo, Modulo11DosCodigosDeBanco) {
  struct Caso {
    const char* banco;
    const char* dv;
  } casos[] = {{"001", "9"}, {"104", "0"}, {"237", "2"}, {"341", "7"}, {"756", "0"}};
  for (const auto& c : casos) EXPECT_EQ(modulo11(c.banco), c.dv) << c.banco;
  // Resto 1 com letra (Bradesco) e resto 10, que dá 1.
  EXPECT_EQ(modulo11("0900000000002", 7, "0", "P"), "P");
  EXPECT_EQ(modulo11("5", 9), "1");  // 5*2 = 10, resto 10
}

TEST(Nucleo, ModulosRecusamEntradaVaziaOuDeTamanhoErrado) {
  EXPECT_EQ(modulo10("341910900"), 8);  // os três campos da linha do exemplo do Itaú
  EXPECT_EQ(modulo10("0000016005"), 1);
  EXPECT_EQ(modulo10("7123457000"), 1);
  EXPECT_EQ(modulo10("0"), 0);
  espera_erro([] { modulo10("-./"); }, "Módulo 10 recebeu campo vazio.");
  espera_erro([] { modulo11(""); }, "Módulo 11 recebeu campo vazio.");
  espera_erro([] { modulo11_barras("3419101600000150001090000000160057123457000"
                                   "1"); },
              "O DV geral é calculado sobre os 43 dígitos sem ele; vieram 44.");
  EXPECT_EQ(modulo11_barras("3419101600000150001090000000160057123457000"), 5);
}

TEST(Nucleo, CampoLivreECodigoDeBarrasDeTamanhoErrado) {
  const Data venc(2025, 3, 10);
  const Decimal v = Decimal::de_texto("1");
  espera_erro([&] { montar_codigo_barras("341", venc, v, std::string(24, '1')); },
              "O campo livre tem que ter 25 dígitos; veio com 24. É montado por banco em bancos.");
  espera_erro([&] { montar_codigo_barras("341", venc, v, std::string(26, '1')); },
              "O campo livre tem que ter 25 dígitos; veio com 26. É montado por banco em bancos.");
  espera_erro([] { linha_digitavel("3419510160000015000109000000016005712345700"); },
              "O código de barras tem 44 dígitos; vieram 43.");
}

TEST(Nucleo, ConferirRecusaTamanhoErradoEQualquerDigitoTrocado) {
  const std::string barras = "34195101600000150001090000000160057123457000";
  EXPECT_FALSE(conferir(""));
  EXPECT_FALSE(conferir(barras.substr(1)));
  EXPECT_FALSE(conferir(barras + "0"));
  EXPECT_TRUE(conferir("3419.5101 6000001500010900000001600571234570 00"));
  for (size_t i = 0; i < barras.size(); ++i) {
    for (char d = '0'; d <= '9'; ++d) {
      if (d == barras[i]) continue;
      std::string m = barras;
      m[i] = d;
      EXPECT_FALSE(conferir(m)) << "posição " << i + 1 << " trocada por " << d;
    }
  }
}

}  // namespace
}  // namespace quelta::boleto

namespace {

using namespace quelta;
using namespace quelta::boleto;

// Vencimento dado como instante com deslocamento: passa a UTC antes de virar data; sem zona, a
// data é a gravada. E toda falha da aritmética é BoletoError, também com valores absurdos.
TEST(Nucleo, VencimentoComFusoEFalhasSempreBoletoError) {
  const std::pair<const char*, int> casos[] = {
      {"2025-02-21T20:59:59-03:00", 9999},  // 23:59:59 UTC do dia 21
      {"2025-02-21T21:00:00-03:00", 1000},  // já é dia 22 em UTC
      {"2025-02-22T01:00:00+03:00", 9999},  // 21/02 22:00 UTC
      {"2025-02-21 23:30:00.000000", 9999},  // gravado, sem zona
  };
  for (auto [instante, fator] : casos) EXPECT_EQ(fator_vencimento(Instante::de_iso(instante)), fator) << instante;

  const std::function<void()> falhas[] = {
      [] { centavos(Decimal::de_texto("-99999999999999999999999999")); },
      [] { centavos(Decimal::de_texto("99999999999999999999999999")); },
      [] { centavos(-1e300); },
      [] { centavos(std::numeric_limits<double>::quiet_NaN()); },
      [] { fator_vencimento(Data(1900, 1, 1)); },
      [] { montar_codigo_barras("341", Data(2025, 3, 10), Decimal::de_texto("-1"), std::string(25, '0')); },
      [] { montar_codigo_barras("34X", Data(2025, 3, 10), Decimal::de_texto("1"), std::string(25, '0')); },
  };
  for (size_t i = 0; i < std::size(falhas); ++i) {
    try {
      falhas[i]();
      ADD_FAILURE() << "caso " << i << " devia falhar";
    } catch (const BoletoError&) {
    } catch (const std::exception& e) {
      ADD_FAILURE() << "caso " << i << " falhou com outro tipo: " << e.what();
    }
  }
}

}  // namespace
