// Duas estações (dois quelta-console no mesmo arquivo) baixando a mesma parcela ao mesmo tempo,
// cada uma tentando mais do que o saldo: nenhuma baixa se perde, a soma nunca passa do valor da
// parcela e toda tentativa a mais recebe a recusa do saldo.
#include <gtest/gtest.h>

#include "tests/apoio/estacoes.hpp"
#include "tests/apoio/processo.hpp"
#include "tests/core/services/financeiro/financeiro_apoio.hpp"

using namespace quelta;
using namespace financeiro_apoio;

namespace {
const std::filesystem::path CONSOLE = std::filesystem::path(QUELTA_BUILD) / "quelta-console";
class Concorrencia : public Financeiro {};
}  // namespace

TEST_F(Concorrencia, DuasEstacoesBaixandoAMesmaParcela) {
  ASSERT_TRUE(std::filesystem::exists(CONSOLE));
  const int64_t parcela = titulo("Receber", "150.00")[0];
  const std::string ambiente = "LOCALAPPDATA=" + apoio::aspas_shell(raiz.string()) + " QUELTA_SENHA_INICIAL=Inicial#2026 ";
  // O primeiro acesso do administrador resolvido antes das duas estações.
  apoio::trocar_senha_inicial(ambiente, CONSOLE.string(), "Inicial#2026", "Baixas#2026");
  std::vector<Json> chamadas = {Json::array({"entrar", "admin", "Baixas#2026"})};
  for (int i = 0; i < 100; ++i)
    chamadas.push_back(Json::array({"liquidar_parcela", parcela, Json{{"valor_principal", "1,00"}}}));
  const auto saidas = apoio::rodar_estacoes(ambiente, CONSOLE.string(), raiz, {chamadas, chamadas});
  int aceitas = 0;
  for (size_t estacao = 0; estacao < saidas.size(); ++estacao) {
    int linhas = 0;
    for (size_t k = 1; k < saidas[estacao].size(); ++k, ++linhas) {  // a primeira é a do entrar
      const std::string& l = saidas[estacao][k];
      const Json r = Json::parse(l);
      if (r.value("ok", false)) {
        ++aceitas;
        EXPECT_GE(r["saldo"].get<double>(), 0.0);
      } else {
        EXPECT_EQ(r.value("erro", l), "Parcela já está quitada.");
      }
    }
    EXPECT_EQ(linhas, 100) << estacao;
  }
  EXPECT_EQ(aceitas, 150);
  EXPECT_EQ(sqlite(pasta() / "quelta_pdv.db",
                   "SELECT count(*) || ' ' || sum(valor_principal) FROM liquidacoes_parcela"),
            "150 150");
  EXPECT_EQ(estado(parcela), "Paga 0.00");
}
