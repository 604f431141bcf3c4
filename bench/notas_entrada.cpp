// Escriturar uma nota de entrada de 200 itens pelo motor contra o SQLite direto, na mesma execução.
// Motor: gravar a nota (conversão campo a campo, totais HALF_UP, carimbos) e executar
// "escriturar" (status relido na transação, cada produto relido, estoque somado, movimentação
// gravada). Direto: as mesmas linhas com INSERTs e UPDATEs preparados, nas mesmas duas
// transações (a gravação e a ação). Imprime as medianas e a razão motor / direto; meta abaixo
// de 3x.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/apoio_fixtures.hpp"
#include "core/database/conexao.hpp"
#include "core/database/database.hpp"
#include "core/services/documentos/documento_service.hpp"

using namespace quelta;
namespace ds = quelta::documento_service;

namespace {

constexpr int ITENS = 200;
// Must stay at least as large as ITENS for each item to have its own product. The step of 7 gives
// ids 1, 8, 15 up to 1394 for item 199, without wrapping around 2000. Ids are taken to run from 1.
constexpr int PRODUTOS = 2000;

// Products, one supplier and the direct pool, shared by both paths. Rounds are not undone: each
// one leaves another note and adds 12 to the stock of the same 200 products.
struct Base : bench_apoio::PastaBench {
  int64_t fornecedor = 0;
  Base() : PastaBench("quelta_bench_notas") {
    database::Sessao s = database::nova_sessao();
    bench_apoio::gerar_produtos(s, PRODUTOS);
    // The direct path adds stock for all items without looking at this flag, so it is switched on
    // for every product to keep the work equal.
    s.executar("UPDATE produtos SET controla_estoque = 1");
    auto p = s.novo("pessoas");
    p.definir("nome_razao_social", "Distribuidora Bench");
    p.definir("e_fornecedor", true);
    s.commit();
    // Read after the commit, when the supplier's row is already written.
    fornecedor = p.id();
    abrir_pool_direto();
  }
};

Base& base() {
  static Base b;
  return b;
}

// Os produtos dos itens: espalhados pela tabela, um por item.
int64_t produto_do_item(int i) { return 1 + (i * 7) % PRODUTOS; }

// The note as the engine receives it, built on the first call and reused. Numbers go as text with
// a decimal comma, so the engine has to convert them. The values must match those written in
// escriturar_direto: item 60 has "7,4375" here and 7.4375 there.
const Json& dados_nota() {
  static const Json dados = [] {
    Json itens = Json::array();
    for (int i = 0; i < ITENS; ++i)
      itens.push_back(Json{{"produto_id", produto_do_item(i)}, {"descricao", "Item " + std::to_string(i)},
                           {"cfop", "1102"}, {"ncm", "22021000"}, {"quantidade", "12"},
                           {"valor_unitario", std::to_string(i % 53) + ",4375"}, {"desconto", ""},
                           {"cst_icms", "102"}, {"valor_icms", "1,20"}});
    return Json{{"numero", "4512"}, {"serie", "1"}, {"fornecedor_id", base().fornecedor}, {"itens", itens}};
  }();
  return dados;
}

// Saving comes first because the action needs the id of the saved note; both calls share one
// session.
size_t escriturar_motor() {
  database::Sessao s = database::nova_sessao();
  const auto nota = ds::salvar(s, "notas_entrada", dados_nota());
  return ds::executar_acao(s, "notas_entrada", nota.cabecalho.id(), "escriturar").documento.itens.size();
}

void executar(sqlite3* db, const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// The caller owns the statement and must finalize it.
sqlite3_stmt* preparar(sqlite3* db, const char* sql) {
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
  return st;
}

// Repeats by hand the engine's two transactions, so both paths pay for two commits. Each statement
// is prepared once per round and reused for the 200 items, with the preparation inside the
// measured time.
size_t escriturar_direto() {
  auto con = base().pool->tomar();
  sqlite3* db = con->bruta();
  const char* agora = "2026-03-01 10:00:00.000000";
  // A gravação: a nota, os itens com o total de cada um e os totais da nota.
  executar(db, "BEGIN IMMEDIATE");
  // The note goes in as a draft with zeroed totals, since the items need its id and the totals are
  // known only after them. ?1 fills both stamps and the issue date.
  sqlite3_stmt* st = preparar(db,
      "INSERT INTO notas_entrada (uuid, criado_em, alterado_em, pendente_sincronizacao, row_version, numero, serie, "
      "modelo, finalidade, fornecedor_id, data_emissao, status, valor_produtos, valor_desconto, valor_total, ativo) "
      "VALUES (lower(hex(randomblob(16))), ?1, ?1, 1, 1, '4512', '1', '55', 'Normal', ?2, ?1, 'Rascunho', 0, 0, 0, 1)");
  sqlite3_bind_text(st, 1, agora, -1, SQLITE_STATIC);
  sqlite3_bind_int64(st, 2, base().fornecedor);
  sqlite3_step(st);
  sqlite3_finalize(st);
  // Must be read before the items are inserted, because each insert on this connection replaces
  // the value.
  const int64_t id = sqlite3_last_insert_rowid(db);
  st = preparar(db,
      "INSERT INTO itens_nota_entrada (uuid, criado_em, alterado_em, pendente_sincronizacao, row_version, "
      "nota_entrada_id, produto_id, sequencia, descricao, cfop, quantidade, valor_unitario, desconto, frete, seguro, "
      "outras_despesas, valor_total, ncm, cst_icms, base_calculo_icms, valor_icms, valor_icms_st, valor_ipi, valor_pis, "
      "valor_cofins) VALUES (lower(hex(randomblob(16))), ?1, ?1, 1, 1, ?2, ?3, ?4, ?5, '1102', 12, ?6, 0, 0, 0, 0, ?7, "
      "'22021000', '102', 0, 1.2, 0, 0, 0, 0)");
  double soma = 0;
  for (int i = 0; i < ITENS; ++i) {
    const std::string descricao = "Item " + std::to_string(i);
    // Item 60 costs 7 + 0.4375 = 7.4375, and 12 units make 89.25. The fraction is exact in binary
    // and 12 × 0.4375 is 5.25, so no line total needs rounding; the 200 items add up to 60498.00.
    const double unitario = (i % 53) + 0.4375;
    sqlite3_bind_text(st, 1, agora, -1, SQLITE_STATIC);
    sqlite3_bind_int64(st, 2, id);
    sqlite3_bind_int64(st, 3, produto_do_item(i));
    sqlite3_bind_int(st, 4, i + 1);
    // SQLite copies this text because descricao dies at the end of the iteration, while the
    // binding lasts until the next one. The timestamp is a literal and can be bound as static.
    sqlite3_bind_text(st, 5, descricao.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(st, 6, unitario);
    sqlite3_bind_double(st, 7, unitario * 12);
    sqlite3_step(st);
    // Without the reset the statement could not take new values for the next item.
    sqlite3_reset(st);
    soma += unitario * 12;
  }
  sqlite3_finalize(st);
  // Both totals get the same sum because discount, freight, insurance and other expenses are zero
  // on every item.
  st = preparar(db, "UPDATE notas_entrada SET valor_produtos = ?1, valor_total = ?1 WHERE id = ?2");
  sqlite3_bind_double(st, 1, soma);
  sqlite3_bind_int64(st, 2, id);
  sqlite3_step(st);
  sqlite3_finalize(st);
  executar(db, "COMMIT");
  // A ação: o estoque de cada produto somado, a movimentação de cada item e o novo status.
  executar(db, "BEGIN IMMEDIATE");
  // RETURNING hands back the new balance from the UPDATE itself, which saves a SELECT per product.
  sqlite3_stmt* estoque = preparar(db, "UPDATE produtos SET estoque = estoque + 12, alterado_em = ?1 WHERE id = ?2 "
                                       "RETURNING estoque");
  sqlite3_stmt* mov = preparar(db,
      "INSERT INTO movimentacoes_estoque (uuid, criado_em, alterado_em, pendente_sincronizacao, row_version, produto_id, "
      "tipo, quantidade, estoque_apos, motivo) VALUES (lower(hex(randomblob(16))), ?1, ?1, 1, 1, ?2, 'Entrada', 12, ?3, "
      "'Nota de Entrada 4512')");
  for (int i = 0; i < ITENS; ++i) {
    sqlite3_bind_text(estoque, 1, agora, -1, SQLITE_STATIC);
    sqlite3_bind_int64(estoque, 2, produto_do_item(i));
    sqlite3_step(estoque);
    // Read before the reset, which discards the row. A product with 30 in stock goes to 42, and 42
    // is what its movement records in estoque_apos.
    const double apos = sqlite3_column_double(estoque, 0);
    sqlite3_reset(estoque);
    sqlite3_bind_text(mov, 1, agora, -1, SQLITE_STATIC);
    sqlite3_bind_int64(mov, 2, produto_do_item(i));
    sqlite3_bind_double(mov, 3, apos);
    sqlite3_step(mov);
    sqlite3_reset(mov);
  }
  sqlite3_finalize(estoque);
  sqlite3_finalize(mov);
  // The status changes in the same transaction as the stock and the movements, so they are
  // committed together.
  st = preparar(db, "UPDATE notas_entrada SET status = 'Escriturada' WHERE id = ?1");
  sqlite3_bind_int64(st, 1, id);
  sqlite3_step(st);
  sqlite3_finalize(st);
  executar(db, "COMMIT");
  // Returned only after the COMMIT and with all statements finalized, so the next round gets a
  // connection with nothing open.
  base().pool->devolver(std::move(con));
  return ITENS;
}

using Caminho = size_t (*)();

void BM_NotaEntrada(benchmark::State& st, Caminho caminho) {
  // Builds the data before the timed loop starts.
  base();
  for (auto _ : st) benchmark::DoNotOptimize(caminho());
}

BENCHMARK_CAPTURE(BM_NotaEntrada, escriturar_200_itens_motor, escriturar_motor)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NotaEntrada, escriturar_200_itens_direto, escriturar_direto)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  base();
  // Fifteen rounds of each path, engine first. A ratio of 2.40 would mean the engine takes 2.4
  // times as long as direct SQLite.
  const double m = bench_apoio::mediana_ms([] { escriturar_motor(); }, 15);
  const double d = bench_apoio::mediana_ms([] { escriturar_direto(); }, 15);
  std::printf("escriturar nota de entrada com 200 itens (gravar + escriturar): motor %.1f ms, SQLite direto %.1f ms, "
              "razão %.2f (meta < 3x)\n",
              m, d, m / d);
  benchmark::Shutdown();
  return 0;
}
