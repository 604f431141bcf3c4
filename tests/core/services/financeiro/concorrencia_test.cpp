// Duas estações (dois quelta-console no mesmo arquivo) baixando a mesma parcela ao mesmo tempo,
// cada uma tentando mais do que o saldo: nenhuma baixa se perde, a soma nunca passa do valor da
// parcela e toda tentativa a mais recebe a recusa do saldo.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/apoio/primeiro_acesso.hpp"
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
  std::string comando;
  for (const char* estacao : {"a", "b"}) {
    std::ofstream f(raiz / (std::string(estacao) + ".jsonl"));
    f << Json::array({"entrar", "admin", "Baixas#2026"}).dump() << "\n";
    for (int i = 0; i < 100; ++i)
      f << Json::array({"liquidar_parcela", parcela, Json{{"valor_principal", "1,00"}}}).dump() << "\n";
    const auto base = raiz / estacao;
    comando += ambiente + apoio::aspas_shell(CONSOLE.string()) + " < " + apoio::aspas_shell(base.string() + ".jsonl") +
               " > " + apoio::aspas_shell(base.string() + ".saida") + " & ";
  }
  int st = 0;
  apoio::executar(comando + "wait", &st);
  ASSERT_EQ(st, 0);
  int aceitas = 0;
  for (const char* estacao : {"a", "b"}) {
    std::ifstream saida(raiz / (std::string(estacao) + ".saida"));
    std::string l;
    std::getline(saida, l);  // entrar
    int linhas = 0;
    for (; std::getline(saida, l); ++linhas) {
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
