/*
 * Talks to the central PostgreSQL through libpq: opens the connection, runs statements, loads rows
 * by COPY and keeps the server's tables in line with the local model. The constructor connects,
 * sets the session to UTC and then runs the schema check, which itself uses the new connection.
 * Failures reach callers as FalhaServidor with the server's message trimmed at the end, except
 * where a statement's failure is handed back as text. The schema check reads the catalog first and
 * opens a transaction only when something is missing.
 */
#include "core/services/sistema/sincronizacao_servidor.hpp"

#include <libpq-fe.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <set>

#include "core/models/catalogo.hpp"
#include "core/services/sistema/sincronizacao_service.hpp"

namespace quelta::sistema::detail {

// The result is memory allocated by libpq, so it must go back through PQclear and not through
// delete.
void ApagarResultado::operator()(pg_result* r) const { PQclear(r); }

int Resultado::linhas() const { return PQntuples(r_.get()); }

std::optional<std::string> Resultado::valor(int linha, int coluna) const {
  // libpq gives an empty string for a null field too, so the null test has to come first to keep
  // NULL and empty text apart.
  if (PQgetisnull(r_.get(), linha, coluna)) return std::nullopt;
  return std::string(PQgetvalue(r_.get(), linha, coluna),
                     static_cast<size_t>(PQgetlength(r_.get(), linha, coluna)));
}

// Quoting keeps upper and lower case and allows reserved words. The name goes in unchanged, so
// pass names from the model here, not typed text.
std::string ident(const std::string& nome) { return "\"" + nome + "\""; }

namespace {
// As mensagens do libpq terminam em quebra de linha (às vezes várias linhas): a frase ao usuário
// e a nota gravada ficam sem o espaço do fim.
std::string aparada(std::string m) {
  while (!m.empty() && std::isspace(static_cast<unsigned char>(m.back()))) m.pop_back();
  return m;
}
}  // namespace

namespace {

// Null and empty paths count as missing, so a getenv result can be passed straight in.
bool existe(const char* caminho) {
  struct stat st {};
  return caminho && *caminho && ::stat(caminho, &st) == 0;
}

// Raiz de confiança do TLS: a do libpq (PGSSLROOTCERT ou ~/.postgresql/root.crt) quando há; senão
// o pacote de autoridades do sistema, para servidores gerenciados com certificado público.
std::string raiz_confianca() {
  // A variable that points to a missing file is ignored and the search goes on to the home
  // directory.
  if (const char* e = std::getenv("PGSSLROOTCERT"); existe(e)) return e;
  if (const char* h = std::getenv("HOME")) {
    std::string p = std::string(h) + "/.postgresql/root.crt";
    if (existe(p.c_str())) return p;
  }
  // Returned without checking that it exists; under verify-full a missing root file makes the
  // connection fail instead of going ahead unverified.
  return "/etc/ssl/certs/ca-certificates.crt";
}

}  // namespace

Servidor::Servidor(const DadosConexao& d) {
  // These strings must live until the connect call, because the vectors below hold only pointers
  // into them. A port of zero or less becomes 5432.
  const std::string porta = std::to_string(d.porta > 0 ? d.porta : 5432);
  const std::string tempo = std::to_string(TEMPO_CONEXAO_SEGUNDOS);
  const std::string raiz = raiz_confianca();
  // Parâmetros em pares chave/valor: nada do que o usuário digita vira texto de conexão.
  std::vector<const char*> chaves{"host", "port", "dbname", "connect_timeout", "client_encoding",
                                  "application_name"};
  std::vector<const char*> valores{d.host.c_str(), porta.c_str(), d.banco.c_str(), tempo.c_str(),
                                   "UTF8", "quelta-retaguarda"};
  // With no user, the password is left out as well and libpq falls back to its own defaults.
  if (!d.usuario.empty()) {
    chaves.push_back("user"); valores.push_back(d.usuario.c_str());
    chaves.push_back("password"); valores.push_back(d.senha.c_str());
  }
  // Com SSL exigido, o certificado e o nome do servidor são conferidos (verify-full): sem isso
  // qualquer um no caminho se passaria pelo servidor e levaria a senha e os dados da empresa.
  chaves.push_back("sslmode"); valores.push_back(d.exigir_ssl ? "verify-full" : "prefer");
  if (d.exigir_ssl) { chaves.push_back("sslrootcert"); valores.push_back(raiz.c_str()); }
  // libpq finds the end of both lists by the null entry, so every pair must be added before this
  // point.
  chaves.push_back(nullptr); valores.push_back(nullptr);
  // The final 0 stops libpq from expanding dbname as a connection string, so a typed database name
  // cannot change host or options.
  c_ = PQconnectdbParams(chaves.data(), valores.data(), 0);
  // A failed attempt usually still returns an object, which must be closed. The message is copied
  // first because PQfinish frees its text.
  if (!c_ || PQstatus(c_) != CONNECTION_OK) {
    std::string m = c_ ? PQerrorMessage(c_) : "could not connect";
    if (c_) PQfinish(c_);
    c_ = nullptr;
    throw FalhaServidor(aparada(m));
  }
  // Instants then come back as UTC text, and those sent without a zone are read as UTC.
  executar("SET TIME ZONE 'UTC'");
  conferir_esquema(*this);
}

Servidor::~Servidor() {
  if (c_) PQfinish(c_);
}

// Reads the last state libpq knows, without asking the server; a dropped link shows only after a
// command has failed on it.
bool Servidor::conectado() const { return c_ && PQstatus(c_) == CONNECTION_OK; }

namespace {
// An empty optional becomes a null pointer, which libpq sends as SQL NULL. Types are left for the
// server to infer, values travel as text, and each call accepts a single SQL command.
pg_result* rodar(pg_conn* c, const std::string& sql, const std::vector<Parametro>& ps) {
  std::vector<const char*> v;
  v.reserve(ps.size());
  for (const auto& p : ps) v.push_back(p ? p->c_str() : nullptr);
  return PQexecParams(c, sql.c_str(), static_cast<int>(v.size()), nullptr, v.data(), nullptr,
                      nullptr, 0);
}
bool deu_certo(pg_result* r) {
  auto s = PQresultStatus(r);
  return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
}
}  // namespace

// On failure the message is copied before the result is freed; when the result has none, the
// connection's message is used.
Resultado Servidor::executar(const std::string& sql, const std::vector<Parametro>& parametros) {
  pg_result* r = rodar(c_, sql, parametros);
  if (!r || !deu_certo(r)) {
    std::string m = r ? PQresultErrorMessage(r) : PQerrorMessage(c_);
    if (r) PQclear(r);
    throw FalhaServidor(aparada(m.empty() ? PQerrorMessage(c_) : m));
  }
  return Resultado(r);
}

// Expects a COPY ... FROM STDIN command and rows already in COPY text format, with fields escaped
// as acrescentar_copy does.
void Servidor::copiar(const std::string& sql_copy, const std::string& dados) {
  pg_result* r = PQexec(c_, sql_copy.c_str());
  const bool pronto = r && PQresultStatus(r) == PGRES_COPY_IN;
  std::string m = r && !pronto ? PQresultErrorMessage(r) : "";
  if (r) PQclear(r);
  if (!pronto) throw FalhaServidor(aparada(m.empty() ? PQerrorMessage(c_) : m));
  bool enviado = PQputCopyData(c_, dados.data(), static_cast<int>(dados.size())) == 1;
  // Mesmo com a falha no envio o COPY é encerrado, para a conexão voltar ao estado normal.
  enviado = PQputCopyEnd(c_, enviado ? nullptr : "envio interrompido") == 1 && enviado;
  std::string erro;
  // Must read until null, or the connection stays busy and refuses the next command. Errors in the
  // rows, such as a repeated uuid, appear only here; the first one is kept.
  while (pg_result* fim = PQgetResult(c_)) {
    if (PQresultStatus(fim) != PGRES_COMMAND_OK && erro.empty()) erro = PQresultErrorMessage(fim);
    PQclear(fim);
  }
  if (!enviado && erro.empty()) erro = PQerrorMessage(c_);
  if (!erro.empty()) throw FalhaServidor(aparada(erro));
}

// Adds one field only; tabs between fields and the line end are up to the caller. NULL becomes \N,
// while the literal text \N becomes \\N, so the two stay distinct. Empty text adds nothing.
void acrescentar_copy(std::string& saida, const Parametro& valor) {
  if (!valor) {
    saida += "\\N";
    return;
  }
  for (char ch : *valor) {
    switch (ch) {
      case '\\': saida += "\\\\"; break;
      case '\t': saida += "\\t"; break;
      case '\n': saida += "\\n"; break;
      case '\r': saida += "\\r"; break;
      default: saida += ch;
    }
  }
}

// For statements whose failure the caller can tolerate: returns the error text, or empty on
// success. It still throws when the connection itself is lost.
std::string Servidor::tentar(const std::string& sql, const std::vector<Parametro>& parametros) {
  pg_result* r = rodar(c_, sql, parametros);
  std::string m;
  if (!r || !deu_certo(r)) m = r ? PQresultErrorMessage(r) : PQerrorMessage(c_);
  if (r) PQclear(r);
  if (!m.empty() && !conectado()) throw FalhaServidor(aparada(m));
  return aparada(m);
}

// Tables that synchronized rows point to but that are neither synchronized nor global. The set
// drops repeats, so a table referenced from two places appears once; the list is computed on first
// use.
const std::vector<std::string>& tabelas_ancora() {
  static const std::vector<std::string> ancoras = [] {
    std::set<std::string> r;
    for (const std::string& n : tabelas_sincronizadas())
      for (const auto& c : modelos::tabela(n).colunas)
        if (!c.referencia.empty() && !tabela_sincronizada(c.referencia) &&
            !modelos::tabela_global(c.referencia))
          r.insert(c.referencia);
    return std::vector<std::string>(r.begin(), r.end());
  }();
  return ancoras;
}

// Integers are widened to BIGINT to hold the server's own BIGINT ids in reference columns.
std::string tipo_servidor(const modelos::Coluna& c) {
  switch (c.tipo) {
    case modelos::TipoColuna::Inteiro: return "BIGINT";
    case modelos::TipoColuna::Instante: return "TIMESTAMPTZ";
    default: return c.tipo_sql();
  }
}

namespace {

// Coluna no servidor: só uuid, row_version e alterado_em são obrigatórias. As outras aceitam
// nulo porque colunas acrescentadas pela migração aditiva local podem ter nulos antigos.
std::string definicao(const modelos::Coluna& c) {
  std::string d = ident(c.nome) + " " + tipo_servidor(c);
  if (c.nome == "uuid" || c.nome == "row_version" || c.nome == "alterado_em") d += " NOT NULL";
  if (c.unico || c.nome == "uuid") d += " UNIQUE";
  return d;
}

// Used both to look for the trigger and to create it. Renaming it would make existing tables seem
// to lack one and give them a second.
constexpr const char* GATILHO = "quelta_carimbo_alterado_em";

}  // namespace

void conferir_esquema(Servidor& srv) {
  // O que o servidor já tem, numa consulta só (a conferência roda a cada conexão).
  auto ler = [&] {
    std::map<std::string, std::set<std::string>> colunas;
    Resultado r = srv.executar(
        "SELECT table_name, column_name FROM information_schema.columns "
        "WHERE table_schema = current_schema()");
    for (int i = 0; i < r.linhas(); ++i) colunas[r.texto(i, 0)].insert(r.texto(i, 1));
    std::set<std::string> com_gatilho;
    Resultado g = srv.executar(
        "SELECT c.relname FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
        "WHERE t.tgname = $1", {std::string(GATILHO)});
    for (int i = 0; i < g.linhas(); ++i) com_gatilho.insert(g.texto(i, 0));
    return std::pair{colunas, com_gatilho};
  };
  // Stops at the first gap. The primary key is not compared because the server generates its own
  // id; anchor tables only need to exist.
  auto falta = [](const auto& estado) {
    const auto& [colunas, gatilhos] = estado;
    for (const std::string& n : tabelas_sincronizadas()) {
      auto it = colunas.find(n);
      if (it == colunas.end() || !gatilhos.count(n)) return true;
      for (const auto& c : modelos::tabela(n).colunas)
        if (!c.chave_primaria && !it->second.count(c.nome)) return true;
    }
    for (const std::string& n : tabelas_ancora())
      if (!colunas.count(n)) return true;
    return false;
  };
  // The usual path ends here, with two queries and no transaction or lock.
  if (!falta(ler())) return;

  // PostgreSQL can roll back table creation, so a failure midway leaves the schema as it was.
  srv.executar("BEGIN");
  try {
    // Trava consultiva da transação: dois terminais conectando juntos não criam a mesma coisa.
    srv.executar("SELECT pg_advisory_xact_lock(7120115)");
    // Read again under the lock: if another terminal created the tables while this one waited, the
    // first reading is stale and CREATE TABLE would fail.
    auto estado = ler();
    auto& colunas = estado.first;
    // The trigger overwrites whatever alterado_em was sent, so stamps follow the server's clock
    // alone. clock_timestamp gives the moment of each write, whereas now() would repeat the
    // transaction's start.
    srv.executar(
        "CREATE OR REPLACE FUNCTION quelta_carimbar_alterado_em() RETURNS trigger "
        "LANGUAGE plpgsql AS $$ BEGIN NEW.alterado_em := clock_timestamp(); RETURN NEW; END $$");
    for (const std::string& n : tabelas_ancora())
      if (!colunas.count(n))
        srv.executar("CREATE TABLE " + ident(n) +
                     " (id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, "
                     "uuid VARCHAR(36) NOT NULL UNIQUE)");
    for (const std::string& n : tabelas_sincronizadas()) {
      const modelos::Tabela& t = modelos::tabela(n);
      if (!colunas.count(n)) {
        std::string ddl = "CREATE TABLE " + ident(n) +
                          " (id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY";
        for (const auto& c : t.colunas)
          if (!c.chave_primaria) ddl += ", " + definicao(c);
        srv.executar(ddl + ")");
        // Supports the search for rows changed since the last round.
        srv.executar("CREATE INDEX " + ident(n + "_alterado_em") + " ON " + ident(n) +
                     " (alterado_em)");
      } else {
        // Colunas que versões novas do programa acrescentaram.
        for (const auto& c : t.colunas)
          if (!c.chave_primaria && !colunas[n].count(c.nome))
            srv.executar("ALTER TABLE " + ident(n) + " ADD COLUMN IF NOT EXISTS " +
                         ident(c.nome) + " " + tipo_servidor(c));
      }
      // Checked apart from the table, since a table may already exist without its trigger. It runs
      // BEFORE the write so that the changed NEW is what gets stored.
      if (!estado.second.count(n))
        srv.executar("CREATE TRIGGER " + std::string(GATILHO) + " BEFORE INSERT OR UPDATE ON " +
                     ident(n) + " FOR EACH ROW EXECUTE FUNCTION quelta_carimbar_alterado_em()");
    }
    srv.executar("COMMIT");
  } catch (...) {
    // Uses tentar so that a refused ROLLBACK does not replace the original error, which is
    // rethrown next.
    srv.tentar("ROLLBACK");
    throw;
  }
}

}  // namespace quelta::sistema::detail
