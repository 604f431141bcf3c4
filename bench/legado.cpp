// Migração da instalação antiga de arquivo único: abrir o banco da instalação com um
// quelta_pdv.db de 200.000 produtos e 200.000 movimentos de estoque (índice, contas, cópia pelo
// backup online, vínculos, fsync, renomeações e atualização do esquema da empresa) contra o
// `sqlite3 .backup` do mesmo arquivo, medidos na mesma execução. No fim imprime as medianas e a
// razão migração / .backup.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/apoio_fixtures.hpp"
#include "core/database/database.hpp"

using namespace quelta;
namespace fs = std::filesystem;

namespace {

constexpr int PRODUTOS = 200000;
constexpr int MOVIMENTOS = 200000;
const std::string CNPJ = "12345678000195";

int sh(const std::string& comando) { return std::system(comando.c_str()); }

// O arquivo antigo, gerado uma vez e guardado fora da pasta de dados; cada rodada começa de uma
// pasta de dados com só uma cópia dele.
struct Base : bench_apoio::PastaBench {
  fs::path modelo;

  Base() : PastaBench("quelta_bench_legado") {
    // Um arquivo de antes da divisão: sem o banco da instalação aberto, o padrão recebe todas as
    // tabelas, contas inclusive.
    database::encerrar();
    database::inicializar();
    {
      database::Sessao s = database::nova_sessao();
      bench_apoio::gerar_produtos(s, PRODUTOS);
      database::Registro e = s.novo("empresas");
      e.definir("razao_social", "Mercado Antigo");
      e.definir("cnpj", CNPJ);
      for (int i = 0; i < 20; ++i) {
        database::Registro u = s.novo("usuarios");
        u.definir("nome", "Operador " + std::to_string(i));
        u.definir("login", "op" + std::to_string(i));
        u.definir("senha_hash", "pbkdf2_sha256$200000$sal$" + std::to_string(i));
      }
      s.commit();
      s.executar(
          "INSERT INTO movimentacoes_estoque (produto_id, tipo, quantidade, estoque_apos, motivo, uuid, criado_em, "
          "alterado_em) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
          std::to_string(MOVIMENTOS) +
          ") SELECT 1 + (i % " + std::to_string(PRODUTOS) + "), 'SAIDA', 1, 0, 'Venda ' || i, 'mov-' || i, "
          "'2024-05-01 10:00:00.000000', '2024-05-01 10:00:00.000000' FROM n");
      s.executar("ALTER TABLE usuarios ADD COLUMN grupo_permissao_id INTEGER");
      s.executar("UPDATE usuarios SET grupo_permissao_id = 1 + (id % 3) WHERE id % 2 = 0");
      s.executar("DROP TABLE permissoes_usuario_empresa");
      s.commit();
    }
    database::encerrar();
    modelo = pasta / "modelo.db";
    fs::rename(database::caminho_banco_legado(), modelo);
    limpar_dados();
  }

  void limpar_dados() {
    database::encerrar();
    fs::remove_all(pasta / "QueltaPDV");
    fs::create_directories(pasta / "QueltaPDV");
  }
  void preparar_rodada() {
    limpar_dados();
    fs::copy_file(modelo, database::caminho_banco_legado());
  }
};

Base& base() {
  static Base b;
  return b;
}

void migrar() {
  database::inicializar_global();
  database::encerrar();
  // Uma migração adiada ou que não fez nada mediria só a abertura.
  if (fs::exists(database::caminho_banco_legado()) || !fs::exists(database::caminho_banco_empresa(CNPJ)))
    std::abort();
}

void backup_sqlite() {
  const fs::path destino = base().pasta / "QueltaPDV" / "copia.db";
  fs::remove(destino);
  if (sh("sqlite3 '" + base().modelo.string() + "' \".backup '" + destino.string() + "'\"") != 0)
    std::abort();
}

// Cada rodada parte de uma pasta de dados nova, preparada fora da medida.
void BM_Rodada(benchmark::State& st, void (*trabalho)()) {
  for (auto _ : st) {
    st.PauseTiming();
    base().preparar_rodada();
    st.ResumeTiming();
    trabalho();
  }
}
BENCHMARK_CAPTURE(BM_Rodada, migracao, migrar)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Rodada, backup_sqlite, backup_sqlite)->Unit(benchmark::kMillisecond)->Iterations(3);

// Mediana de rodadas que começam cada uma de uma pasta nova (a preparação fica fora da medida).
double mediana_ms(void (*f)()) {
  std::vector<double> t;
  for (int i = 0; i < 5; ++i) {
    base().preparar_rodada();
    t.push_back(bench_apoio::mediana_ms(f, 1));
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  const double m = mediana_ms(migrar);
  const double b = mediana_ms(backup_sqlite);
  std::printf("arquivo antigo de %.0f MB (%d produtos, %d movimentos): migração %.0f ms, sqlite3 .backup %.0f ms, "
              "razão %.2f\n",
              fs::file_size(base().modelo) / 1e6, PRODUTOS, MOVIMENTOS, m, b, m / b);
  benchmark::Shutdown();
  return 0;
}
