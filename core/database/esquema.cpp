// DDL e migração aditiva gerados do catálogo.
#include "core/database/esquema.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

#include "core/comum/texto.hpp"
#include "core/comum/uuid.hpp"
#include "core/database/database.hpp"
#include "core/database/detalhe.hpp"

namespace quelta::database {

using modelos::Coluna;
using modelos::Tabela;
using modelos::TipoColuna;

std::string sql_padrao(const Coluna& c) {
  if (c.calculado != modelos::PadraoCalculado::Nenhum) return "";
  const Valor& v = c.padrao;
  if (nulo(v)) return "";
  if (auto* b = std::get_if<bool>(&v)) return *b ? " DEFAULT 1" : " DEFAULT 0";
  if (auto* s = std::get_if<std::string>(&v)) {
    // Aspas simples internas dobradas: sem isso um padrão como "D'Ávila" quebraria o ALTER.
    std::string q;
    for (char ch : *s) {
      q += ch;
      if (ch == '\'') q += '\'';
    }
    return " DEFAULT '" + q + "'";
  }
  if (auto* i = std::get_if<int64_t>(&v)) return " DEFAULT " + std::to_string(*i);
  if (auto* d = std::get_if<Decimal>(&v)) return " DEFAULT " + d->texto();
  if (auto* dt = std::get_if<Data>(&v)) return " DEFAULT '" + dt->iso() + "'";
  if (auto* in = std::get_if<Instante>(&v)) return " DEFAULT '" + in->armazenado() + "'";
  return "";
}

std::string sql_criar_tabela(const Tabela& t) {
  std::string s = "CREATE TABLE IF NOT EXISTS " + t.nome + " (\n";
  std::vector<std::string> partes;
  std::string pk;
  for (const Coluna& c : t.colunas) {
    std::string linha = "\t" + c.nome + " " + c.tipo_sql();
    if (!c.nulo) linha += " NOT NULL";
    linha += sql_padrao(c);
    partes.push_back(linha);
    if (c.chave_primaria) pk = c.nome;
  }
  // AUTOINCREMENT: o SQLite reusaria o id da última linha apagada, e a linha nova herdaria o
  // histórico, os vínculos e as referências da apagada. Vale também para o outro programa.
  if (!pk.empty()) partes.push_back("\tPRIMARY KEY (" + pk + " AUTOINCREMENT)");
  // Único sem índice vira restrição da tabela; único e indexado vira índice único (abaixo).
  for (const Coluna& c : t.colunas)
    if (c.unico && !c.indexado) partes.push_back("\tUNIQUE (" + c.nome + ")");
  for (const Coluna& c : t.colunas)
    if (!c.referencia.empty())
      partes.push_back("\tFOREIGN KEY(" + c.nome + ") REFERENCES " + c.referencia + " (id)");
  for (size_t i = 0; i < partes.size(); ++i) s += partes[i] + (i + 1 < partes.size() ? ",\n" : "\n");
  s += ")";
  return s;
}

std::vector<std::string> sql_indices(const Tabela& t) {
  std::vector<std::string> v;
  for (const Coluna& c : t.colunas)
    if (c.indexado)
      v.push_back(std::string("CREATE ") + (c.unico ? "UNIQUE " : "") + "INDEX IF NOT EXISTS ix_" +
                  t.nome + "_" + c.nome + " ON " + t.nome + " (" + c.nome + ")");
  for (const modelos::Indice& ix : t.indices) {
    std::string cols;
    for (size_t i = 0; i < ix.colunas.size(); ++i) cols += (i ? ", " : "") + ix.colunas[i];
    v.push_back(std::string("CREATE ") + (ix.unico ? "UNIQUE " : "") + "INDEX IF NOT EXISTS " +
                ix.nome + " ON " + t.nome + " (" + cols + ")");
  }
  return v;
}

namespace {

// Marca d'água dos ids para as tabelas sem AUTOINCREMENT (as que o ponto de venda criou antes, ou
// versões antigas deste programa): o maior id já apagado de cada tabela, gravado por um gatilho
// no próprio arquivo, para que valha também para as exclusões do outro programa.
constexpr const char* SQL_MARCAS =
    "CREATE TABLE IF NOT EXISTS marcas_ids (tabela VARCHAR(64) NOT NULL PRIMARY KEY, "
    "maior_id INTEGER NOT NULL)";

bool autoincremento(Conexao& c, const std::string& tabela) {
  sqlite3_stmt* st = c.preparar("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?");
  sqlite3_bind_text(st, 1, tabela.data(), static_cast<int>(tabela.size()), SQLITE_TRANSIENT);
  int rc = sqlite3_step(st);
  bool sim = false;
  if (rc == SQLITE_ROW) {
    const unsigned char* sql = sqlite3_column_text(st, 0);
    sim = sql && texto::maiusculas(reinterpret_cast<const char*>(sql)).find("AUTOINCREMENT") != std::string::npos;
  }
  sqlite3_reset(st);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) c.falhar(rc, "sqlite_master");
  return sim;
}

// O gatilho da marca d'água. INSERT OR REPLACE em vez de UPSERT: o gatilho roda também no SQLite
// do outro programa, que pode ser anterior ao ON CONFLICT ... DO UPDATE. O nome da tabela vem do
// catálogo (nunca de fora), por isso pode entrar no texto.
std::string sql_gatilho_marca(const std::string& tabela) {
  return "CREATE TRIGGER IF NOT EXISTS marca_id_" + tabela + " AFTER DELETE ON " + tabela +
         " BEGIN INSERT OR REPLACE INTO marcas_ids (tabela, maior_id) VALUES ('" + tabela +
         "', max(OLD.id, ifnull((SELECT maior_id FROM marcas_ids WHERE tabela = '" + tabela +
         "'), 0))); END";
}

bool tabela_existe(Conexao& c, const std::string& nome) {
  sqlite3_stmt* st = c.preparar("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
  sqlite3_bind_text(st, 1, nome.data(), static_cast<int>(nome.size()), SQLITE_TRANSIENT);
  int rc = sqlite3_step(st);
  sqlite3_reset(st);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) c.falhar(rc, "sqlite_master");
  return rc == SQLITE_ROW;
}

std::set<std::string> colunas_do_arquivo(Conexao& c, const std::string& tabela) {
  // O nome vem do catálogo; PRAGMA não aceita parâmetro ligado para a tabela.
  sqlite3_stmt* st = nullptr;
  std::string sql = "PRAGMA table_info(" + tabela + ")";
  if (sqlite3_prepare_v2(c.bruta(), sql.c_str(), -1, &st, nullptr) != SQLITE_OK) c.falhar(1, sql);
  std::set<std::string> nomes;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW)
    nomes.insert(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) c.falhar(rc, sql);
  return nomes;
}

// Uma tentativa completa, sob BEGIN IMMEDIATE: cria, migra e preenche.
void tentar_preparar(Conexao& c, const std::vector<const Tabela*>& alvos) {
  c.exec("BEGIN IMMEDIATE");
  try {
    const Instante abertura = agora_utc();
    for (const Tabela* t : alvos) {
      if (!tabela_existe(c, t->nome)) {
        // Tabelas que já existem ficam como estão, com os seus índices.
        c.exec(sql_criar_tabela(*t));
        for (const std::string& ix : sql_indices(*t)) c.exec(ix);
        continue;
      }
      // Tabela de antes do AUTOINCREMENT: não é recriada (o outro programa a usa ao mesmo tempo);
      // ganha a marca d'água, que proximo_id consulta.
      if (t->coluna("id") && !autoincremento(c, t->nome)) {
        c.exec(SQL_MARCAS);
        c.exec(sql_gatilho_marca(t->nome));
      }
      // Migração aditiva: só acrescenta colunas; nunca apaga, renomeia ou muda, e não cria
      // índice nem restrição de unicidade para a coluna nova.
      std::set<std::string> existentes = colunas_do_arquivo(c, t->nome);
      for (const Coluna& col : t->colunas) {
        if (existentes.count(col.nome)) continue;
        c.exec("ALTER TABLE " + t->nome + " ADD COLUMN " + col.nome + " " + col.tipo_sql() + sql_padrao(col));
      }
      if (!t->entidade) continue;
      // Linhas de antes da sincronização: cada uma recebe o seu UUID, com um UPDATE por linha
      // (comandos diretos, sem carimbo).
      std::vector<int64_t> ids;
      {
        sqlite3_stmt* st = c.preparar("SELECT id FROM " + t->nome + " WHERE uuid IS NULL");
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(st, 0));
        sqlite3_reset(st);
        if (rc != SQLITE_DONE) c.falhar(rc, "uuid nulo");
      }
      if (!ids.empty()) {
        sqlite3_stmt* up = c.preparar("UPDATE " + t->nome + " SET uuid = ? WHERE id = ?");
        for (int64_t id : ids) {
          sqlite3_reset(up);
          std::string u = novo_uuid();
          sqlite3_bind_text(up, 1, u.data(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
          sqlite3_bind_int64(up, 2, id);
          int rc = sqlite3_step(up);
          if (rc != SQLITE_DONE) c.falhar(rc, "preencher uuid");
        }
        sqlite3_reset(up);
      }
      // Instantes da base acrescentados sem padrão leem nulo nas linhas antigas: recebem o
      // instante da abertura, como o UUID (a sincronização usa alterado_em como cursor).
      for (const char* col : {"criado_em", "alterado_em"}) {
        sqlite3_stmt* up =
            c.preparar("UPDATE " + t->nome + " SET " + col + " = ? WHERE " + col + " IS NULL");
        detail::ligar(up, 1, Valor(abertura));
        int rc = sqlite3_step(up);
        sqlite3_reset(up);
        if (rc != SQLITE_DONE) c.falhar(rc, "preencher instantes");
      }
    }
    c.exec("COMMIT");
  } catch (...) {
    if (c.em_transacao()) {
      try { c.exec("ROLLBACK"); } catch (...) {}
    }
    throw;
  }
}

}  // namespace

std::optional<int64_t> proximo_id(Conexao& c, const Tabela& t) {
  // Sem marcas_ids (arquivo em que toda tabela tem AUTOINCREMENT; ele só é criado quando uma
  // tabela antiga precisa) ou sem linha nela (tabela com AUTOINCREMENT, ou nenhuma exclusão desde
  // a marca) o SQLite escolhe sozinho e não há o que corrigir.
  if (!tabela_existe(c, "marcas_ids")) return std::nullopt;
  // O nome da tabela vem do catálogo.
  sqlite3_stmt* st = c.preparar("SELECT max(maior_id, ifnull((SELECT max(id) FROM " + t.nome +
                                "), 0)) + 1 FROM marcas_ids WHERE tabela = ?");
  sqlite3_bind_text(st, 1, t.nome.data(), static_cast<int>(t.nome.size()), SQLITE_TRANSIENT);
  int rc = sqlite3_step(st);
  std::optional<int64_t> id;
  if (rc == SQLITE_ROW) id = sqlite3_column_int64(st, 0);
  sqlite3_reset(st);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) c.falhar(rc, "marcas_ids");
  return id;
}

void preparar_esquema(Pool& pool, const std::vector<std::string>& nomes) {
  std::vector<const Tabela*> alvos;
  for (const Tabela& t : modelos::catalogo())
    if (nomes.empty() || std::find(nomes.begin(), nomes.end(), t.nome) != nomes.end()) alvos.push_back(&t);
  for (int tentativa = 1;; ++tentativa) {
    std::unique_ptr<Conexao> c = pool.tomar();
    try {
      tentar_preparar(*c, alvos);
      pool.devolver(std::move(c));
      return;
    } catch (const ErroBanco& e) {
      pool.devolver(std::move(c));
      if (!e.travado() || tentativa >= TENTATIVAS_ESQUEMA) throw;
    }
    // O outro programa está criando o mesmo esquema: espera e tenta de novo; na próxima
    // tentativa normalmente já não há nada a criar.
    std::this_thread::sleep_for(std::chrono::milliseconds(500 * tentativa));
  }
}

}  // namespace quelta::database
