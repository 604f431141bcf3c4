// Impressão pela ponte: as chaves de ação de cada operação (vendas, pedidos, configuração da
// impressora), os argumentos como a tela os manda e a resposta ok false de quem não imprime.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "api/vevazo_api.hpp"
#include "tests/api/apoio_acesso.hpp"

namespace {

using namespace quelta;
using api::VevazoApi;

class PonteImpressao : public apoio_acesso::Instalacao {
 protected:
  void SetUp() override {
    Instalacao::SetUp();
    setenv("QUELTA_ACBR_DIR", (std::filesystem::path(QUELTA_BUILD) / "lib" / "acbr").c_str(), 1);
    setenv("QUELTA_ACBR_CENARIO", (raiz / "cenario.ini").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("QUELTA_ACBR_DIR");
    unsetenv("QUELTA_ACBR_CENARIO");
    Instalacao::TearDown();
  }
  Json chamar(const char* op, Json args = Json::array()) { return api.chamar(op, args); }
  VevazoApi api;
};

}  // namespace

TEST_F(PonteImpressao, CadaOperacaoPedeASuaPermissao) {
  std::ofstream(raiz / "cenario.ini") << "[POS_AcharPortas]\nportas = COM3|COM4\n";
  struct Caso {
    const char* grupo;
    const char* operacao;
    Json argumentos;
  } casos[] = {
      {"RelVendas", "imprimir_venda", Json::array({1})},
      {"Pedidos", "imprimir_pedido", Json{{"pedido_id", 1}, {"copias", 2}}},
      {"ConfiguracoesSistema", "imprimir_teste", Json::array()},
      {"ConfiguracoesSistema", "portas_disponiveis", Json::array()},
  };
  criar_usuario("Dono", "dono", "senha-dono");
  int64_t n = 0;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.operacao);
    const std::string login = "op" + std::to_string(++n);
    vincular(criar_usuario(login, login, "senha-" + login), criar_grupo("Grupo " + login, c.grupo));
    // Com a permissão: a operação responde (a impressora não configurada é ok false com o erro).
    ASSERT_EQ(chamar("entrar", Json::array({login, "senha-" + login}))["ok"], true);
    Json r = chamar(c.operacao, c.argumentos);
    EXPECT_EQ(r.value("sem_permissao", false), false) << r.dump();
    if (std::string(c.operacao) == "portas_disponiveis")
      EXPECT_EQ(r["portas"], Json::array({"COM3", "COM4"}));
    else if (std::string(c.operacao) == "imprimir_teste")
      EXPECT_EQ(r["erro"], "Impressora não configurada. Informe a porta em Sistema → Configurações → Impressora.");
    else
      EXPECT_EQ(r["ok"], false) << r.dump();
    // As outras três operações ele não alcança, a não ser as da mesma permissão.
    for (const Caso& outra : casos) {
      if (std::string(outra.grupo) != c.grupo) {
        EXPECT_EQ(chamar(outra.operacao, outra.argumentos)["sem_permissao"], true) << outra.operacao;
      }
    }
  }
  ASSERT_EQ(chamar("entrar", Json::array({"dono", "senha-dono"}))["ok"], true);
  EXPECT_EQ(chamar("imprimir_venda", Json::array({42}))["erro"], "Venda 42 não encontrada.");
  EXPECT_EQ(chamar("imprimir_pedido", Json{{"pedido_id", "abc"}})["ok"], false);
}
