// Estoque: leitura da quantidade, entrada e ajuste com as suas movimentações, histórico (também
// de produto excluído), abaixo do mínimo, e a corrida com o ponto de venda: outro processo baixa
// o estoque do mesmo arquivo o tempo todo enquanto entradas e ajustes rodam, e nenhuma venda se
// perde nem chamada falha por trava.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/database/database.hpp"
#include "core/services/produtos/estoque_service.hpp"
#include "core/services/produtos/produto_service.hpp"
#include "tests/apoio/processo.hpp"
#include "tests/apoio/cadastro_apoio.hpp"

using namespace quelta;
using cadastro_apoio::Banco;
namespace es = quelta::estoque_service;
namespace ps = quelta::produto_service;

namespace {

class Estoque : public Banco {
 protected:
  int64_t produto(const char* gtin, const char* descricao = "Produto", Json extra = Json::object()) {
    auto s = empresa();
    extra["codigo_barras"] = gtin;
    extra["descricao"] = descricao;
    extra["preco"] = "1";
    return ps::salvar(s, extra).produto.id();
  }
  Decimal estoque(int64_t id) {
    auto s = empresa();
    return ps::obter(s, id).produto.decimal("estoque");
  }
};

Decimal D(const char* t) { return Decimal::de_texto(t); }

}  // namespace

TEST_F(Estoque, EntradaEAjuste) {
  const int64_t id = produto("E1", "Parafuso", {{"controla_estoque", false}});
  struct Caso {
    const char* operacao;  // "entrada" ou "ajuste"
    Json valor;
    const char* mensagem;   // vazio: aceito
    const char* quantidade;  // da movimentação
    const char* apos;
  } casos[] = {
      {"entrada", "2,5", "", "2.5", "2.5"},
      {"entrada", 7.5, "", "7.5", "10"},
      {"entrada", "1.234,5", "", "1234.5", "1244.5"},
      {"entrada", "abc", "Quantidade invalida.", nullptr, nullptr},
      {"entrada", true, "Quantidade invalida.", nullptr, nullptr},
      {"entrada", "0", "Quantidade deve ser maior que zero.", nullptr, nullptr},
      {"entrada", "-3", "Quantidade deve ser maior que zero.", nullptr, nullptr},
      {"entrada", "1e12", "Quantidade invalida.", nullptr, nullptr},
      {"ajuste", "7", "", "1237.5", "7"},
      {"ajuste", "7", "", "0", "7"},
      {"ajuste", "-2,25", "", "9.25", "-2.25"},
      {"ajuste", "0", "", "2.25", "0"},
      {"ajuste", "x", "Quantidade invalida.", nullptr, nullptr},
  };
  int esperadas = 0;
  for (auto& c : casos) {
    auto s = empresa();
    const bool entrada = std::string(c.operacao) == "entrada";
    std::string msg = MENSAGEM_DE(entrada ? es::registrar_entrada(s, id, c.valor, "")
                                          : es::ajustar(s, id, c.valor, ""));
    EXPECT_EQ(msg, c.mensagem) << c.operacao << " " << c.valor.dump();
    if (!c.quantidade) continue;
    ++esperadas;
    auto m = es::listar_movimentacoes(s, id, 1).at(0).movimentacao;
    EXPECT_EQ(m.texto("tipo"), entrada ? "Entrada" : "Ajuste");
    EXPECT_EQ(m.decimal("quantidade"), D(c.quantidade)) << c.valor.dump();
    EXPECT_EQ(m.decimal("estoque_apos"), D(c.apos));
    EXPECT_EQ(m.texto("motivo"), entrada ? "Entrada de estoque" : "Ajuste de inventario");
    EXPECT_EQ(estoque(id), D(c.apos));
  }
  auto s = empresa();
  EXPECT_EQ(static_cast<int>(es::listar_movimentacoes(s, id).size()), esperadas);
  EXPECT_EQ(MENSAGEM_DE(es::registrar_entrada(s, 9999, Json("1"))), "Produto nao encontrado.");
  EXPECT_EQ(MENSAGEM_DE(es::ajustar(s, 9999, Json("1"))), "Produto nao encontrado.");
  es::registrar_entrada(s, id, Json("1"), "  Compra 12  ");
  EXPECT_EQ(es::listar_movimentacoes(s, id, 1)[0].movimentacao.texto("motivo"), "Compra 12");
}

TEST_F(Estoque, HistoricoAbaixoDoMinimoEProdutoExcluido) {
  const int64_t a = produto("H1", "Alface", {{"estoque_minimo", "5"}});
  const int64_t b = produto("H2", "Batata", {{"estoque_minimo", "0"}});
  const int64_t c = produto("H3", "Cebola", {{"estoque_minimo", "2"}, {"ativo", false}});
  const int64_t d = produto("H4", "Damasco", {{"estoque_minimo", "3"}});
  auto s = empresa();
  es::ajustar(s, a, Json("4.999"));
  es::ajustar(s, b, Json("-10"));
  es::ajustar(s, c, Json("1"));
  es::ajustar(s, d, Json("3"));
  std::string abaixo;
  for (auto& p : es::produtos_abaixo_minimo(s)) abaixo += p.texto("descricao") + ";";
  EXPECT_EQ(abaixo, "Alface;");

  ps::excluir(s, b);
  auto todas = es::listar_movimentacoes(s, std::nullopt);
  ASSERT_EQ(todas.size(), 4u);
  EXPECT_EQ(todas[0].movimentacao.inteiro("produto_id"), d);  // mais nova primeiro
  Json j = es::movimentacao_json(todas[2]);
  EXPECT_EQ(j["produto"], "(produto excluído, id " + std::to_string(b) + ")");
  EXPECT_DOUBLE_EQ(j["estoque_apos"].get<double>(), -10.0);
  EXPECT_EQ(es::movimentacao_json(todas[0])["produto"], "Damasco");
  EXPECT_EQ(es::listar_movimentacoes(s, 0, 2).size(), 2u);
  EXPECT_EQ(es::listar_movimentacoes(s, a).size(), 1u);
}

// Ids que nunca voltam: o produto criado depois da exclusão do de maior id não herda as
// movimentações dele, tanto no arquivo criado por este programa (AUTOINCREMENT) quanto no que o
// ponto de venda criou antes (marca d'água gravada por gatilho, que vale também para uma
// exclusão feita pelo próprio ponto de venda).
TEST_F(Estoque, ProdutoNovoNaoHerdaOHistoricoDoExcluido) {
  struct Caso {
    const char* arquivo;
    const char* ddl_do_pdv;  // nullptr: as tabelas nascem aqui
  } casos[] = {
      {"deste_programa.db", nullptr},
      {"do_pdv.db",
       "CREATE TABLE produtos (id INTEGER NOT NULL, codigo_barras VARCHAR(20) NOT NULL, "
       "descricao VARCHAR(200) NOT NULL, preco NUMERIC(18, 2) NOT NULL, PRIMARY KEY (id));"
       "CREATE TABLE movimentacoes_estoque (id INTEGER NOT NULL, produto_id INTEGER NOT NULL, "
       "PRIMARY KEY (id));"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.arquivo);
    const std::filesystem::path f = raiz / c.arquivo;
    if (c.ddl_do_pdv) sqlite(f, c.ddl_do_pdv);
    database::inicializar(f);
    const int64_t a = produto("R1", "Arroz");
    const int64_t b = produto("R2", "Batata");
    {
      auto s = empresa();
      es::registrar_entrada(s, b, Json("5"));
      ps::excluir(s, b);
    }
    const int64_t novo = produto("R3", "Cenoura");
    EXPECT_GT(novo, b);
    EXPECT_GT(b, a);
    auto s = empresa();
    EXPECT_TRUE(es::listar_movimentacoes(s, novo).empty());
    auto antigas = es::listar_movimentacoes(s, b);
    ASSERT_EQ(antigas.size(), 1u);
    EXPECT_EQ(es::movimentacao_json(antigas[0])["produto"], "(produto excluído, id " + std::to_string(b) + ")");

    // O ponto de venda apaga o produto mais novo por conta própria: o id também não volta.
    sqlite(f, "DELETE FROM produtos WHERE id = " + std::to_string(novo));
    EXPECT_GT(produto("R4", "Damasco"), novo);
    if (c.ddl_do_pdv)
      EXPECT_EQ(sqlite(f, "SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND name = 'marca_id_produtos'"), "1");
    else
      EXPECT_NE(sqlite(f, "SELECT sql FROM sqlite_master WHERE name = 'produtos'").find("AUTOINCREMENT"), std::string::npos);
  }
}

// Modo de corrida: o ponto de venda é o sqlite3 da linha de comando, num processo à parte, que
// em cada transação própria baixa uma unidade e grava a sua movimentação de saída. Ao mesmo
// tempo este processo faz entradas e ajustes pelo serviço. Depois, refazendo todas as
// movimentações na ordem em que foram gravadas a partir do estoque inicial, cada uma deve
// encontrar exatamente o estoque que registrou, e o estoque final deve ser o último.
TEST_F(Estoque, VendasDeOutroProcessoNaoSePerdem) {
  const int64_t id = produto("PDV1", "Refrigerante");
  {
    auto s = empresa();
    es::ajustar(s, id, Json("1000"), "inicial");
  }
  const std::filesystem::path arquivo = database::caminho_banco_legado();
  const std::filesystem::path script = raiz / "vendas.sql";
  constexpr int VENDAS = 400;
  {
    std::ofstream f(script);
    f << ".timeout 30000\n.bail on\n";
    for (int i = 0; i < VENDAS; ++i) {
      f << "BEGIN IMMEDIATE;\n"
        << "UPDATE produtos SET estoque = estoque - 1 WHERE id = " << id << ";\n"
        << "INSERT INTO movimentacoes_estoque (uuid, criado_em, alterado_em, pendente_sincronizacao,"
           " row_version, produto_id, tipo, quantidade, estoque_apos, motivo) VALUES ("
           "lower(hex(randomblob(16))), strftime('%Y-%m-%d %H:%M:%S','now') || '.000000',"
           " strftime('%Y-%m-%d %H:%M:%S','now') || '.000000', 1, 1, "
        << id << ", 'Saida', 1, (SELECT estoque FROM produtos WHERE id = " << id << "), 'Venda');\n"
        << "COMMIT;\n"
        // Um intervalo fora da transação, como o caixa entre uma venda e outra; sem ele o
        // outro processo retomaria a trava antes de a espera deste acordar.
        << "SELECT count(*) FROM (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c"
           " WHERE x < 20000) SELECT x FROM c);\n";
    }
  }
  int status = -1;
  std::string saida_pdv;
  std::atomic<bool> pdv_terminou{false};
  std::thread pdv([&] {
    saida_pdv = apoio::executar("sqlite3 " + apoio::aspas_shell(arquivo.string()) + " < " +
                                    apoio::aspas_shell(script.string()) + " 2>&1",
                                &status);
    pdv_terminou = true;
  });
  // Começa quando a primeira venda já foi gravada e segue enquanto o outro processo vende.
  while (!pdv_terminou) {
    auto s = empresa();
    if (s.consulta("movimentacoes_estoque").onde("tipo", "=", "Saida").existe()) break;
  }
  std::vector<std::string> falhas;
  int operacoes = 0;
  for (; operacoes < 150 || (!pdv_terminou && operacoes < 5000); ++operacoes) {
    auto s = empresa();
    try {
      if (operacoes % 10 == 9) es::ajustar(s, id, Json(std::to_string(500 + operacoes) + ",5"), "contagem");
      else es::registrar_entrada(s, id, Json("2,125"), "compra");
    } catch (const std::exception& e) {
      falhas.push_back(e.what());
    }
  }
  pdv.join();
  EXPECT_EQ(status, 0) << saida_pdv;
  EXPECT_TRUE(falhas.empty()) << falhas.front();

  auto s = empresa();
  auto movs = s.consulta("movimentacoes_estoque").onde("produto_id", "=", id).ordenar("id").todos();
  ASSERT_EQ(movs.size(), 1u + VENDAS + static_cast<size_t>(operacoes));
  Decimal atual = D("1000");
  ASSERT_EQ(movs[0].decimal("estoque_apos"), atual);
  int vendas = 0;
  size_t primeira_venda = 0, ultima_venda = 0, do_servico_entre = 0;
  for (size_t i = 1; i < movs.size(); ++i) {
    if (movs[i].texto("tipo") != "Saida") continue;
    if (!primeira_venda) primeira_venda = i;
    ultima_venda = i;
  }
  for (size_t i = primeira_venda; i < ultima_venda; ++i) do_servico_entre += movs[i].texto("tipo") != "Saida";
  // As duas escritas de fato se intercalaram (senão o teste não provaria nada).
  EXPECT_GT(do_servico_entre, 10u);
  for (size_t i = 1; i < movs.size(); ++i) {
    const std::string tipo = movs[i].texto("tipo");
    const Decimal q = movs[i].decimal("quantidade");
    const Decimal apos = movs[i].decimal("estoque_apos");
    if (tipo == "Entrada") atual = atual + q;
    else if (tipo == "Saida") atual = atual - q, ++vendas;
    else {
      EXPECT_EQ((apos - atual).abs(), q) << "ajuste " << i;
      atual = apos;
    }
    ASSERT_TRUE(apos == atual) << "movimentação " << i << " (" << tipo << "): gravado " << apos.texto()
                               << ", esperado " << atual.texto();
  }
  EXPECT_EQ(vendas, VENDAS);
  EXPECT_EQ(estoque(id), atual);
}

// O efeito de estoque dos documentos roda dentro da transação de quem chama, sem commit.
TEST_F(Estoque, MovimentarDentroDaTransacaoDeQuemChama) {
  const int64_t id = produto("M1", "Caneta");
  {
    auto s = empresa();
    s.iniciar_escrita();
    es::movimentar(s, id, "Entrada", D("10"), "Nota de Entrada 120");
    es::movimentar(s, id, "Saida", D("2.5"), "Nota de Saída 57");
    s.commit();
  }
  EXPECT_EQ(estoque(id), D("7.5"));
  auto s = empresa();
  auto hist = es::listar_movimentacoes(s, id);
  ASSERT_EQ(hist.size(), 2u);
  EXPECT_EQ(hist[0].movimentacao.texto("motivo"), "Nota de Saída 57");
  EXPECT_EQ(hist[0].movimentacao.decimal("quantidade"), D("2.5"));
  EXPECT_EQ(hist[0].movimentacao.decimal("estoque_apos"), D("7.5"));
  {
    auto desfeita = empresa();
    desfeita.iniciar_escrita();
    es::movimentar(desfeita, id, "Saida", D("1"), "desistência");
  }  // fechada sem commit: nada fica
  EXPECT_EQ(estoque(id), D("7.5"));
  EXPECT_EQ(es::listar_movimentacoes(s, id).size(), 2u);
}

// A sessão já guarda o produto (a tela o abriu, um documento o leu) quando o ponto de venda muda
// o estoque no arquivo; a operação seguinte nessa sessão parte do estoque atual, e a cópia que a
// sessão guarda passa a mostrá-lo. O caso "+4 e Saída de 4" deixaria o novo valor igual ao da
// cópia velha: sem reler, a gravação nem aconteceria.
TEST_F(Estoque, SessaoComCopiaVelhaUsaOEstoqueAtual) {
  struct Caso {
    const char* operacao;  // entrada, ajuste, Entrada/Saida (movimentar)
    const char* quantidade;
    const char* mudanca_pdv;  // somada ao estoque pelo outro programa
    const char* quantidade_mov;
    const char* apos;
  } casos[] = {
      {"entrada", "2", "-3", "2", "9"},
      {"ajuste", "5", "-3", "2", "5"},
      {"ajuste", "10", "+4", "4", "10"},
      {"Saida", "4", "+4", "4", "10"},
      {"Entrada", "1,5", "-10", "1.5", "1.5"},
  };
  int n = 0;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.operacao + std::string(" ") + c.quantidade + " com " + c.mudanca_pdv);
    const int64_t id = produto(("V" + std::to_string(n++)).c_str());
    {
      auto s = empresa();
      es::ajustar(s, id, Json("10"));
    }
    auto s = empresa();
    database::Registro copia = *s.obter("produtos", id);
    ASSERT_EQ(copia.decimal("estoque"), D("10"));
    sqlite(database::caminho_banco_legado(), std::string("UPDATE produtos SET estoque = estoque ") +
                                                        c.mudanca_pdv + " WHERE id = " + std::to_string(id));
    const std::string op = c.operacao;
    database::Registro m = op == "entrada" ? es::registrar_entrada(s, id, Json(c.quantidade))
                 : op == "ajuste" ? es::ajustar(s, id, Json(c.quantidade))
                                  : [&] {
                                      s.iniciar_escrita();
                                      database::Registro r = es::movimentar(s, id, op, *Decimal::tentar_pagina(c.quantidade), "Nota");
                                      s.commit();
                                      return r;
                                    }();
    EXPECT_EQ(m.decimal("quantidade").texto(), D(c.quantidade_mov).quantizar(3).texto());
    EXPECT_EQ(m.decimal("estoque_apos").texto(), D(c.apos).quantizar(3).texto());
    EXPECT_EQ(estoque(id).texto(), D(c.apos).quantizar(3).texto());
    EXPECT_EQ(copia.decimal("estoque").texto(), D(c.apos).quantizar(3).texto());
  }
}
