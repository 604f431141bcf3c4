// O motor de documentos contra o trabalho cru do SQLite, na mesma execução:
// - gravar um orçamento novo com 500 itens pelo motor (conversão campo a campo, número lido na
//   transação, totais HALF_UP, carimbos) contra BEGIN IMMEDIATE, o maior número, os 501 INSERTs
//   preparados, o UPDATE dos totais e o COMMIT direto;
// - listar 100.000 pedidos com 300.000 itens até o JSON da página pelo motor contra as duas
//   consultas preparadas lendo as mesmas colunas e montando o mesmo JSON.
// No fim imprime as medianas, a razão motor / direto e a memória que cada caminho acrescenta no
// pico (num processo filho). Metas: gravar abaixo de 3x, listar abaixo de 2x.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/apoio_fixtures.hpp"
#include "bench/medida_processo.hpp"
#include "core/database/conexao.hpp"
#include "core/database/database.hpp"
#include "core/services/documentos/documento_service.hpp"

using namespace quelta;
namespace ds = quelta::documento_service;

namespace {

constexpr int PEDIDOS = 100000;
constexpr int ITENS_POR_PEDIDO = 3;
constexpr int ITENS_GRAVADOS = 500;

// Fills the list tables before any timing. Quotes are not inserted here; the write paths create
// them.
struct Base : bench_apoio::PastaBench {
  Base() : PastaBench("quelta_bench_documentos") {
    // O volume da lista entra por SQL (gravar 100 mil pedidos pelo motor levaria minutos e mediria
    // outra coisa); as colunas são as que o motor grava.
    database::Sessao s = database::nova_sessao();
    // Every third order is "Convertido" and the rest "Aberto". The total of 30.15 is the sum of
    // the three items of 10.05 inserted next, so header and items agree.
    s.executar(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(PEDIDOS) + ") "
        "INSERT INTO pedidos (uuid, criado_em, alterado_em, pendente_sincronizacao, row_version, numero, data_emissao, "
        "status, cliente_nome, sub_total, desconto, total, observacao, ativo) "
        "SELECT 'p' || i, '2026-03-01 10:00:00.000000', '2026-03-01 10:00:00.000000', 1, 1, i, "
        "'2026-03-01 10:00:00.000000', CASE i % 3 WHEN 0 THEN 'Convertido' ELSE 'Aberto' END, 'Cliente ' || i, "
        "30.15, 0, 30.15, NULL, 1 FROM n");
    // Crossing the orders with k = 1, 2, 3 gives 300,000 items. Each one is 1.5 x 6.7 = 10.05, and
    // its uuid joins order and sequence, as in 'i1-2', so none repeats.
    s.executar(
        "INSERT INTO itens_pedido (uuid, criado_em, alterado_em, pendente_sincronizacao, row_version, pedido_id, sequencia, "
        "descricao, unidade, quantidade, preco_unitario, desconto, total) "
        "SELECT 'i' || p.id || '-' || k, p.criado_em, p.criado_em, 1, 1, p.id, k, 'Produto ' || k, 'UN', 1.5, 6.7, 0, 10.05 "
        "FROM pedidos p, (SELECT 1 AS k UNION ALL SELECT 2 UNION ALL SELECT 3)");
    s.commit();
    // Opened only after the commit, so the direct connections see the complete volume.
    abrir_pool_direto();
  }
};

Base& base() {
  static Base b;
  return b;
}

// Quantities and prices are text with a decimal comma, so the engine has to convert them: item 100
// has 100 % 97 = 3 and goes in as "3,33". The empty discount also passes through that conversion.
Json itens_gravados() {
  Json itens = Json::array();
  for (int i = 0; i < ITENS_GRAVADOS; ++i)
    itens.push_back(Json{{"descricao", "Item " + std::to_string(i)}, {"unidade", "UN"}, {"quantidade", "1,5"},
                         {"preco_unitario", std::to_string(i % 97) + ",33"}, {"desconto", ""}});
  return itens;
}

// ---- Gravar -----------------------------------------------------------------------------------

size_t gravar_motor() {
  // Static, so the JSON of 500 items is assembled on the first call only and later rounds time
  // just the save.
  static const Json dados{{"cliente_nome", "Mercearia"}, {"itens", itens_gravados()}};
  database::Sessao s = database::nova_sessao();
  return ds::salvar(s, "orcamentos", dados).itens.size();
}

void executar(sqlite3* db, const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// Each call leaves one more quote with its 500 items in the base, as gravar_motor() does.
size_t gravar_direto() {
  auto con = base().pool->tomar();
  sqlite3* db = con->bruta();
  // IMMEDIATE takes the write lock before the highest number is read, so no other writer can take
  // the same number before the insert.
  executar(db, "BEGIN IMMEDIATE");
  sqlite3_stmt* st = nullptr;
  // coalesce makes the first number 1 when the table is empty, since max() then returns NULL.
  sqlite3_prepare_v2(db, "SELECT coalesce(max(numero), 0) + 1 FROM orcamentos", -1, &st, nullptr);
  sqlite3_step(st);
  const int64_t numero = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  sqlite3_prepare_v2(db,
                     "INSERT INTO orcamentos (uuid, criado_em, alterado_em, pendente_sincronizacao, row_version, numero, "
                     "data_emissao, status, cliente_nome, sub_total, desconto, total, ativo) VALUES (lower(hex(randomblob(16))), "
                     "?1, ?1, 1, 1, ?2, ?1, 'Rascunho', 'Mercearia', 0, 0, 0, 1)",
                     -1, &st, nullptr);
  const char* agora = "2026-03-01 10:00:00.000000";
  // SQLITE_STATIC makes no copy, which is valid because the string literal lives for the whole
  // program.
  sqlite3_bind_text(st, 1, agora, -1, SQLITE_STATIC);
  sqlite3_bind_int64(st, 2, numero);
  sqlite3_step(st);
  sqlite3_finalize(st);
  // Must be read before the item inserts, which overwrite the last rowid of the connection.
  const int64_t id = sqlite3_last_insert_rowid(db);
  // Prepared once and reused for the 500 items, so the SQL is parsed a single time.
  sqlite3_prepare_v2(db,
                     "INSERT INTO itens_orcamento (uuid, criado_em, alterado_em, pendente_sincronizacao, row_version, "
                     "orcamento_id, sequencia, descricao, unidade, quantidade, preco_unitario, perc_desconto, desconto, total) "
                     "VALUES (lower(hex(randomblob(16))), ?1, ?1, 1, 1, ?2, ?3, ?4, 'UN', 1.5, ?5, 0, 0, ?6)",
                     -1, &st, nullptr);
  double subtotal = 0;
  for (int i = 0; i < ITENS_GRAVADOS; ++i) {
    const std::string descricao = "Item " + std::to_string(i);
    // The same price as in itens_gravados(), already numeric: item 100 gives 3.33. Both paths
    // therefore store equal prices.
    const double preco = (i % 97) + 0.33;
    sqlite3_bind_text(st, 1, agora, -1, SQLITE_STATIC);
    sqlite3_bind_int64(st, 2, id);
    sqlite3_bind_int(st, 3, i + 1);
    // The string dies at the end of each turn, so SQLite is told to copy it.
    sqlite3_bind_text(st, 4, descricao.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(st, 5, preco);
    sqlite3_bind_double(st, 6, preco * 1.5);
    sqlite3_step(st);
    // Makes the statement ready to run again. Reset keeps the old bindings, but all six are bound
    // anew on the next turn.
    sqlite3_reset(st);
    subtotal += preco * 1.5;
  }
  sqlite3_finalize(st);
  // Subtotal and total share ?1 because no discount is applied. They are written last because the
  // sum is known only after the loop.
  sqlite3_prepare_v2(db, "UPDATE orcamentos SET sub_total = ?1, total = ?1 WHERE id = ?2", -1, &st, nullptr);
  sqlite3_bind_double(st, 1, subtotal);
  sqlite3_bind_int64(st, 2, id);
  sqlite3_step(st);
  sqlite3_finalize(st);
  // The transaction has to end before the connection returns to the pool, or the next borrower's
  // BEGIN would fail.
  executar(db, "COMMIT");
  base().pool->devolver(std::move(con));
  return ITENS_GRAVADOS;
}

// ---- Listar -----------------------------------------------------------------------------------

size_t listar_motor() {
  const ds::Documento& d = ds::obter_documento("pedidos");
  database::Sessao s = database::nova_sessao();
  return ds::listar_json(s, d, "", true).size();
}

// Chooses by the type of the stored value, not the declared type of the column. NULL and BLOB both
// become JSON null.
Json valor_cru(sqlite3_stmt* st, int c) {
  switch (sqlite3_column_type(st, c)) {
    case SQLITE_INTEGER: return sqlite3_column_int64(st, c);
    case SQLITE_FLOAT: return sqlite3_column_double(st, c);
    case SQLITE_TEXT: return std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
    default: return nullptr;
  }
}

size_t listar_direto() {
  auto con = base().pool->tomar();
  sqlite3* db = con->bruta();
  // The names follow the order of the SELECT below, starting after the id. Changing one list
  // without the other would put values under the wrong keys.
  const char* const CAB[] = {"numero", "data_emissao", "data_validade", "status", "cliente_id", "cliente_nome",
                             "cliente_documento", "vendedor_id", "desconto", "sub_total", "total", "observacao", "ativo"};
  const char* const ITEM[] = {"produto_id", "descricao", "unidade", "quantidade", "preco_unitario", "desconto", "total"};
  Json lista = Json::array();
  // Maps an order id to its index in lista, so each item finds its order without a search.
  std::unordered_map<int64_t, size_t> pos;
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT id, numero, data_emissao, data_validade, status, cliente_id, cliente_nome, cliente_documento, "
                     "vendedor_id, desconto, sub_total, total, observacao, ativo FROM pedidos ORDER BY id DESC",
                     -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW) {
    Json j = Json::object();
    j["id"] = sqlite3_column_int64(st, 0);
    // Column 0 is the id, so name c pairs with column c + 1: "numero" is column 1 and "ativo"
    // column 13.
    for (int c = 0; c < 13; ++c) j[CAB[c]] = valor_cru(st, c + 1);
    // Created even before any item is read, so an order without items shows an empty array instead
    // of lacking the key.
    j["itens"] = Json::array();
    // Uses the size before the push_back, which is the index the order is about to take. The first
    // row, with the highest id, gets 0.
    pos.emplace(sqlite3_column_int64(st, 0), lista.size());
    lista.push_back(std::move(j));
  }
  sqlite3_finalize(st);
  // Items of different orders come interleaved, but ordering by sequence makes each order receive
  // its own in the right order.
  sqlite3_prepare_v2(db,
                     "SELECT id, pedido_id, produto_id, descricao, unidade, quantidade, preco_unitario, desconto, total "
                     "FROM itens_pedido ORDER BY sequencia, id",
                     -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW) {
    Json j = Json::object();
    j["id"] = sqlite3_column_int64(st, 0);
    for (int c = 0; c < 7; ++c) j[ITEM[c]] = valor_cru(st, c + 2);
    // Relies on every pedido_id having been read by the first query, since operator[] would create
    // a missing entry with index 0.
    lista[pos[sqlite3_column_int64(st, 1)]]["itens"].push_back(std::move(j));
  }
  sqlite3_finalize(st);
  base().pool->devolver(std::move(con));
  return lista.size();
}

using Caminho = size_t (*)();

// One body serves the four paths, received as function pointers. base() runs before the loop so
// that loading the volume is not timed.
void BM_Documentos(benchmark::State& st, Caminho caminho) {
  base();
  for (auto _ : st) benchmark::DoNotOptimize(caminho());
}

BENCHMARK_CAPTURE(BM_Documentos, gravar_500_itens_motor, gravar_motor)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Documentos, gravar_500_itens_direto, gravar_direto)->Unit(benchmark::kMillisecond);
// Fixed at two iterations because each one reads 100,000 orders and 300,000 items.
BENCHMARK_CAPTURE(BM_Documentos, listar_100mil_motor, listar_motor)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_Documentos, listar_100mil_direto, listar_direto)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // Guarantees the volume exists even when a command line filter ran no benchmark, since the
  // engine paths do not call base().
  base();
  struct Par {
    const char* nome;
    Caminho motor;
    Caminho direto;
    // The long listing gets 5 rounds and the quicker write 15. The target in meta is only printed
    // and does not change the exit code.
    int rodadas;
    double meta;
  } pares[] = {
      {"gravar orçamento com 500 itens", gravar_motor, gravar_direto, 15, 3.0},
      {"listar 100.000 pedidos com 300.000 itens", listar_motor, listar_direto, 5, 2.0},
  };
  for (const Par& p : pares) {
    const double m = bench_apoio::mediana_ms([&] { p.motor(); }, p.rodadas);
    const double d = bench_apoio::mediana_ms([&] { p.direto(); }, p.rodadas);
    const double pm = bench_apoio::pico_acrescentado_mb([&] { p.motor(); });
    const double pd = bench_apoio::pico_acrescentado_mb([&] { p.direto(); });
    std::printf("%s: motor %.1f ms, SQLite direto %.1f ms, razão %.2f (meta < %.0fx); "
                "pico acrescentado %.0f MB / %.0f MB\n",
                p.nome, m, d, m / d, p.meta, pm, pd);
  }
  benchmark::Shutdown();
  return 0;
}
