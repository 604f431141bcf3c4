// Concorrência no mesmo arquivo: dois processos (dois quelta-console, como duas estações)
// criando 500 pedidos cada ao mesmo tempo recebem 1.000 números distintos sem nenhuma falha; duas
// chamadas sobrepostas da mesma ação num documento: uma passa e a outra recebe a recusa do
// status, e o estoque anda uma vez só.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/apoio/estacoes.hpp"
#include "tests/apoio/processo.hpp"
#include "tests/core/services/documentos/documentos_apoio.hpp"

using namespace quelta;
using namespace documentos_apoio;

namespace {

const std::filesystem::path CONSOLE = std::filesystem::path(QUELTA_BUILD) / "quelta-console";

class Concorrencia : public Documentos {};

}  // namespace

TEST_F(Concorrencia, DoisProcessosCriandoPedidos) {
  ASSERT_TRUE(std::filesystem::exists(CONSOLE));
  const std::string ambiente = "LOCALAPPDATA=" + apoio::aspas_shell(raiz.string()) + " QUELTA_SENHA_INICIAL=Inicial#2026 ";
  // O primeiro acesso do administrador resolvido antes das duas estações.
  apoio::trocar_senha_inicial(ambiente, CONSOLE.string(), "Inicial#2026", "Pedidos#2026");
  std::vector<std::vector<Json>> chamadas;
  for (const char* estacao : {"a", "b"}) {
    std::vector<Json> c = {Json::array({"entrar", "admin", "Pedidos#2026"})};
    for (int i = 0; i < 500; ++i)
      c.push_back(Json::array({"salvar_documento", "pedidos",
                               Json{{"cliente_nome", std::string("Estação ") + estacao},
                                    {"itens", {item("Item", "1", std::to_string(i + 1))}}}}));
    chamadas.push_back(std::move(c));
  }
  const auto saidas = apoio::rodar_estacoes(ambiente, CONSOLE.string(), raiz, chamadas);
  for (size_t estacao = 0; estacao < saidas.size(); ++estacao) {
    int falhas = 0;
    for (const std::string& l : saidas[estacao])
      if (!Json::parse(l).value("ok", false)) ++falhas;
    EXPECT_EQ(saidas[estacao].size(), 501u) << estacao;
    EXPECT_EQ(falhas, 0) << estacao;
  }
  EXPECT_EQ(sql("SELECT count(*) || ' ' || count(DISTINCT numero) || ' ' || min(numero) || ' ' || max(numero) FROM pedidos"),
            "1000 1000 1 1000");
}

TEST_F(Concorrencia, DuasChamadasDaMesmaAcao) {
  // A entrada de teste baixa o estoque ao converter e segura a transação um pouco depois de mudar
  // o status, para a segunda chamada chegar enquanto a primeira ainda não terminou.
  ds::Documento d = ds::obter_documento("pedidos");
  d.acoes[0].efeito = "estoque_saida";
  d.apos_acao = [](database::Sessao&, ds::DocumentoCompleto&, const ds::Acao&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  };
  const int64_t p = produto("7891");
  Json it = item("Cabo", "3", "10");
  it["produto_id"] = p;
  const int64_t id = salvar(d, Json{{"itens", {it}}}).cabecalho.id();

  std::string mensagens[2];
  std::thread chamadas[2];
  for (int i = 0; i < 2; ++i)
    chamadas[i] = std::thread([&, i] {
      auto s = empresa();
      mensagens[i] = MENSAGEM_DE(ds::executar_acao(s, d, id, "converter"));
    });
  for (auto& t : chamadas) t.join();
  std::sort(std::begin(mensagens), std::end(mensagens));
  EXPECT_EQ(mensagens[0], "");
  EXPECT_EQ(mensagens[1], "Ação 'Converter' não é permitida com o status atual (Convertido).");
  EXPECT_EQ(sql("SELECT count(*) || ' ' || estoque FROM movimentacoes_estoque, produtos WHERE produtos.id = " + std::to_string(p)),
            "1 -3");
}
