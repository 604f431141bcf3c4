// Juiz independente: milhares de boletos gerados (todos os bancos, vencimentos nos três ciclos
// do fator, valores de zero ao máximo, campos livres aleatórios) passam pelo isValidBoleto e
// pelo getBoletoInfo do pacote npm @brazilian-utils/brazilian-utils, rodado pelo Node.
// Mutações de um dígito das mesmas linhas têm que ser julgadas inválidas.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/boleto/bancos.hpp"
#include "tests/apoio/pasta_dados.hpp"

namespace quelta::boleto {
namespace {

namespace fs = std::filesystem;

const fs::path SCRIPT = fs::path(QUELTA_FONTE) / "tests/core/boleto/juiz_boleto.js";
const fs::path NODE_MODULES = fs::path(QUELTA_FONTE) / "tests/node_modules";

struct Gerado {
  std::string barras;
  std::string formatada;
  std::string plana;
  Data vencimento;
  int64_t centavos;
};

class Gerador {
 public:
  explicit Gerador(uint32_t semente) : rng_(semente) {}

  int64_t entre(int64_t a, int64_t b) { return std::uniform_int_distribution<int64_t>(a, b)(rng_); }
  std::string digitos(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += char('0' + entre(0, 9));
    return s;
  }
  template <typename T>
  const T& um(const std::vector<T>& v) { return v[entre(0, v.size() - 1)]; }

  // Até 10^n - 1, com tamanhos variados (contadores pequenos e no limite).
  int64_t ate(int n) {
    int64_t maximo = 1;
    for (int i = 0, k = int(entre(1, n)); i < k; ++i) maximo *= 10;
    return entre(0, maximo - 1);
  }

  Cedente cedente(std::string_view banco) {
    Cedente c{.banco = std::string(banco), .agencia = digitos(4)};
    if (banco == "Itau") {
      c.conta = digitos(5);
      c.carteira = um<std::string>({"109", "157", "175", "110", "111", "121", "180", "104"});
    } else if (banco == "BancoDoBrasil") {
      c.convenio = digitos(int(entre(6, 8)));
      c.conta = digitos(int(entre(1, 8)));
      c.carteira = um<std::string>({"17", "18", "11", "31"});
    } else if (banco == "Bradesco") {
      c.conta = digitos(int(entre(1, 7)));
      c.carteira = um<std::string>({"09", "06", "02", "19", "26"});
    } else if (banco == "Caixa") {
      c.codigo_cedente = entre(0, 1) ? digitos(6) : "";
      c.conta = digitos(6);
    } else {
      c.codigo_cedente = digitos(int(entre(1, 7)));
      c.carteira = um<std::string>({"1", "3"});
    }
    return c;
  }

  // O contador da conta começa em 1.
  int64_t sequencial(const Cedente& c) { return std::max<int64_t>(1, sequencial_qualquer(c)); }
  int64_t sequencial_qualquer(const Cedente& c) {
    if (c.banco == "Itau") return ate(8);
    if (c.banco == "BancoDoBrasil") return ate(c.convenio.size() == 6 ? 5 : c.convenio.size() == 7 ? 10 : 9);
    if (c.banco == "Bradesco") return ate(11);
    if (c.banco == "Caixa") return ate(15);
    return ate(7);
  }

  // Do primeiro dia de fator 1000 (03/07/2000) até o terceiro ciclo (2074).
  Data vencimento() { return BASE_FATOR.mais_dias(entre(1000, 28500)); }

  int64_t centavos() {
    switch (entre(0, 9)) {
      case 0: return 0;
      case 1: return 9'999'999'999;
      default: return ate(10);
    }
  }

  Gerado boleto(std::string_view codigo, const std::string& campo_livre) {
    Gerado g;
    g.vencimento = vencimento();
    g.centavos = centavos();
    g.barras = montar_codigo_barras(codigo, g.vencimento, Decimal::de_coeficiente(g.centavos, 2),
                                    campo_livre);
    g.formatada = linha_digitavel(g.barras);
    g.plana = linha_digitavel(g.barras, false);
    return g;
  }

 private:
  std::mt19937 rng_;
};

// Código de barras a partir da linha de 47 dígitos (sem conferir os DVs de campo).
std::string barras_da_linha(const std::string& l) {
  return l.substr(0, 4) + l.substr(32, 1) + l.substr(33, 14) + l.substr(4, 5) + l.substr(10, 10) +
         l.substr(21, 10);
}

std::string troca_digito(Gerador& g, std::string s, size_t pos) {
  s[pos] = char('0' + (s[pos] - '0' + g.entre(1, 9)) % 10);
  return s;
}

using Pasta = apoio::PastaTemporaria;

std::vector<std::string> rodar_juiz(const Pasta& pasta, const std::string& entrada) {
  const fs::path in = pasta.caminho() / "entrada.tsv";
  const fs::path out = pasta.caminho() / "saida.tsv";
  std::ofstream(in) << entrada;
  const std::string cmd = "TZ=UTC node '" + SCRIPT.string() + "' '" + NODE_MODULES.string() +
                          "' '" + in.string() + "' > '" + out.string() + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::vector<std::string> linhas;
  std::ifstream f(out);
  for (std::string l; std::getline(f, l);) linhas.push_back(l);
  return linhas;
}

TEST(JuizBoleto, BoletosGeradosSaoValidosEMutacoesNao) {
  ASSERT_TRUE(fs::exists(NODE_MODULES / "@brazilian-utils/brazilian-utils"))
      << "falta o juiz: rode `npm install` em " << NODE_MODULES.parent_path();
  Gerador g(20250222);
  std::vector<Gerado> boletos;
  for (const Banco& b : BANCOS) {
    for (int i = 0; i < 1000; ++i) {
      const Cedente c = g.cedente(b.chave);
      const std::string livre = b.campo_livre(c, b.nosso_numero(c, g.sequencial(c)));
      boletos.push_back(g.boleto(b.codigo, livre));
    }
  }
  // Campos livres e códigos de banco quaisquer: a aritmética comum não depende do banco.
  for (int i = 0; i < 1000; ++i) boletos.push_back(g.boleto(g.digitos(3), g.digitos(25)));

  std::ostringstream entrada;
  std::vector<std::string> esperado;
  for (const Gerado& b : boletos) {
    entrada << "V\t" << b.formatada << '\t' << b.plana << '\t' << b.barras << '\t'
            << b.vencimento.iso() << '\t' << b.centavos << '\n';
    esperado.push_back("V\t1\t1\t1\t" + b.barras + '\t' + b.vencimento.iso() + '\t' +
                       std::to_string(b.centavos) + '\t' + b.barras.substr(0, 3));
  }
  for (const Gerado& b : boletos) {
    // Campos 1 a 4 da linha: os DVs de campo (módulo 10) e o DV geral pegam toda troca.
    const std::string m1 = troca_digito(g, b.plana, g.entre(0, 32));
    entrada << "M\t" << m1 << '\n';
    esperado.push_back("M\t0");
    // Campo 5 e código de barras: só o DV geral protege, e o módulo 11 do boleto dá 1 para os
    // restos 0, 1 e 10, de modo que uma troca rara passa; o juiz tem que concordar com conferir.
    const std::string m2 = troca_digito(g, b.plana, g.entre(33, 46));
    entrada << "M\t" << m2 << '\n';
    esperado.push_back(std::string("M\t") + (conferir(barras_da_linha(m2)) ? "1" : "0"));
    const std::string m3 = troca_digito(g, b.barras, g.entre(0, 43));
    entrada << "M\t" << linha_digitavel(m3, false) << '\n';
    esperado.push_back(std::string("M\t") + (conferir(m3) ? "1" : "0"));
  }

  Pasta pasta("juiz_boleto_");
  const std::vector<std::string> saida = rodar_juiz(pasta, entrada.str());
  ASSERT_EQ(saida.size(), esperado.size());
  int divergencias = 0;
  for (size_t i = 0; i < esperado.size() && divergencias < 20; ++i) {
    if (saida[i] != esperado[i]) {
      ++divergencias;
      ADD_FAILURE() << "linha " << i << "\n juiz:    " << saida[i] << "\n esperado: " << esperado[i];
    }
  }
}

}  // namespace
}  // namespace quelta::boleto
