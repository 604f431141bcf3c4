// Migração da instalação de arquivo único. O arquivo antigo nunca é apagado: só recebe o nome
// .bak depois que a cópia dele existe.
//
// Retomada: se uma partida anterior registrou a empresa no índice mas caiu antes de copiar o
// arquivo, a empresa está indexada sem banco e a próxima abertura criaria um banco vazio, com os
// dados ainda no arquivo antigo. Por isso, com a empresa já indexada, o arquivo antigo ainda no
// lugar e o banco da empresa ausente, a migração continua da cópia em diante.
#include "core/database/legado.hpp"

#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "core/comum/erros.hpp"
#include "core/comum/texto.hpp"
#include "core/comum/uuid.hpp"
#include "core/database/database.hpp"
#include "core/database/detalhe.hpp"
#include "core/database/esquema.hpp"

namespace quelta::database {

namespace fs = std::filesystem;

namespace {

// Colunas antigas dos usuários, nesta ordem; a última vira o vínculo com o grupo.
constexpr const char* COLUNAS_USUARIO[] = {
    "id", "uuid", "criado_em", "alterado_em", "pendente_sincronizacao", "row_version",
    "dispositivo_origem", "nome", "login", "senha_hash", "email", "primeiro_acesso", "suporte",
    "ultimo_login", "ativo", "grupo_permissao_id"};
constexpr size_t N_USUARIO = std::size(COLUNAS_USUARIO) - 1;

// Conexão curta ao arquivo antigo: só a espera por trava, sem pragmas.
class Curta {
 public:
  explicit Curta(const fs::path& p) {
    if (sqlite3_open_v2(p.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      std::string m = db_ ? sqlite3_errmsg(db_) : "erro ao abrir";
      sqlite3_close_v2(db_);
      throw ErroBanco("Não foi possível abrir " + p.string() + ": " + m, 1);
    }
    sqlite3_busy_timeout(db_, ESPERA_BANCO * 1000);
  }
  ~Curta() { sqlite3_close_v2(db_); }
  Curta(const Curta&) = delete;
  Curta& operator=(const Curta&) = delete;

  // Linhas de um SELECT sem parâmetros, lidas pela classe de armazenamento.
  std::vector<std::vector<Valor>> linhas(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) falhar(sql);
    std::vector<std::vector<Valor>> r;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      std::vector<Valor> l;
      for (int i = 0; i < sqlite3_column_count(st); ++i) l.push_back(detail::ler_livre(st, i));
      r.push_back(std::move(l));
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) falhar(sql);
    return r;
  }
  void exec(const std::string& sql) {
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) falhar(sql);
  }
  [[noreturn]] void falhar(const std::string& sql) {
    throw ErroBanco(std::string(sqlite3_errmsg(db_)) + " [" + sql + "]", sqlite3_errcode(db_));
  }

 private:
  sqlite3* db_ = nullptr;
};

bool tem_tabela(Curta& c, const char* nome) {
  return !c.linhas(std::string("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = '") + nome + "'")
              .empty();
}

std::string texto_de(const Valor& v) {
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  if (auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
  return "";
}

// Usuários antigos, com NULL no lugar das colunas que o arquivo não tem.
std::vector<std::vector<Valor>> ler_usuarios(Curta& c) {
  if (!tem_tabela(c, "usuarios")) return {};
  std::vector<std::string> existentes;
  for (auto& l : c.linhas("PRAGMA table_info(usuarios)")) existentes.push_back(texto_de(l.at(1)));
  std::string sql = "SELECT ";
  for (size_t i = 0; i < std::size(COLUNAS_USUARIO); ++i) {
    std::string col = COLUNAS_USUARIO[i];
    bool tem = std::find(existentes.begin(), existentes.end(), col) != existentes.end();
    sql += (i ? ", " : "") + (tem ? col : "NULL AS " + col);
  }
  return c.linhas(sql + " FROM usuarios ORDER BY id");
}

// Valor antigo para a coluna da instalação: mantido como está; só um nulo numa coluna que não
// aceita nulo recebe o padrão do catálogo (UUID novo, instante da migração ...), senão a conta
// não entraria.
Valor valor_usuario(const modelos::Coluna& col, const Valor& antigo, const Instante& agora) {
  if (!nulo(antigo) || col.nulo) return antigo;
  switch (col.calculado) {
    case modelos::PadraoCalculado::Agora: return Valor(agora);
    case modelos::PadraoCalculado::NovoUuid: return Valor(novo_uuid());
    case modelos::PadraoCalculado::Hoje: return Valor(agora.data());
    case modelos::PadraoCalculado::Nenhum: break;
  }
  return col.padrao;
}

void copiar_mantendo_datas(const fs::path& de, const fs::path& para) {
  fs::copy_file(de, para, fs::copy_options::none);
  struct stat s {};
  if (stat(de.c_str(), &s) == 0) {
    struct timespec tempos[2] = {s.st_atim, s.st_mtim};
    utimensat(AT_FDCWD, para.c_str(), tempos, 0);
  }
}

// Vínculos usuário -> grupo no banco novo da empresa (o arquivo copiado é de antes da tabela
// de vínculos, e a abertura normal a criaria vazia, perdendo a atribuição antiga).
void levar_grupos(const fs::path& banco, const std::vector<std::vector<Valor>>& usuarios) {
  std::vector<std::pair<int64_t, int64_t>> vinculos;
  for (const auto& u : usuarios) {
    const auto* id = std::get_if<int64_t>(&u[0]);
    const auto* grupo = std::get_if<int64_t>(&u[N_USUARIO]);
    if (id && grupo) vinculos.emplace_back(*id, *grupo);
  }
  if (vinculos.empty()) return;
  const modelos::Tabela& t = modelos::tabela("permissoes_usuario_empresa");
  auto pool = Pool::abrir(banco);
  // Cria a tabela de vínculos se falta (e a atualiza se é de antes da sincronização).
  preparar_esquema(*pool, {t.nome});
  Sessao s(pool);
  s.iniciar_escrita();
  for (auto [usuario, grupo] : vinculos) {
    if (s.consulta(t.nome).onde("usuario_id", "=", Valor(usuario)).existe()) continue;
    Registro r = s.novo(t.nome);
    r.definir("usuario_id", Valor(usuario));
    r.definir("grupo_permissao_id", Valor(grupo));
  }
  s.commit();
  pool->fechar();
}

void renomear_com_tentativas(const fs::path& de, const fs::path& para) {
  for (int tentativa = 1;; ++tentativa) {
    std::error_code ec;
    fs::rename(de, para, ec);
    if (!ec) return;
    const bool permissao = ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted ||
                           ec == std::errc::device_or_resource_busy;
    if (!permissao || tentativa >= TENTATIVAS_ESQUEMA)
      throw fs::filesystem_error("Não foi possível renomear o banco antigo", de, para, ec);
    // O programa de ponto de venda ainda pode estar com o arquivo aberto.
    std::this_thread::sleep_for(std::chrono::milliseconds(500 * tentativa));
  }
}

}  // namespace

void migrar_instalacao_legada() {
  const fs::path legado = caminho_banco_legado();
  if (!fs::exists(legado)) return;

  std::string cnpj, razao, fantasia;
  std::vector<std::vector<Valor>> usuarios;
  {
    Curta c(legado);
    if (!tem_tabela(c, "empresas")) return;
    auto empresa = c.linhas("SELECT cnpj, razao_social, nome_fantasia FROM empresas ORDER BY id LIMIT 1");
    if (empresa.empty()) return;
    // O CNPJ vira nome de arquivo: vale o que tem 14 dígitos depois de tirar a pontuação
    // ("11.111.111/0001-11" digitado na configuração); outra coisa deixa o arquivo como está.
    cnpj = texto::apenas_digitos(texto_de(empresa[0][0]));
    if (cnpj.size() != 14) return;
    razao = texto::aparar(texto_de(empresa[0][1]));
    fantasia = texto_de(empresa[0][2]);
    usuarios = ler_usuarios(c);
  }

  const fs::path destino = caminho_banco_empresa(cnpj);
  {
    Sessao s = nova_sessao_global();
    s.iniciar_escrita();
    if (s.consulta("empresas_instaladas").onde("cnpj", "=", cnpj).existe()) {
      s.rollback();
      if (fs::exists(destino)) return;  // já migrada (ou registrada): o arquivo fica onde está
      // Empresa indexada sem banco: migração interrompida antes da cópia; segue dela.
    } else {
      Registro e = s.novo("empresas_instaladas");
      e.definir("cnpj", cnpj);
      e.definir("razao_social", razao.empty() ? cnpj : razao);
      e.definir("nome_fantasia", fantasia.empty() ? Valor(Nulo{}) : Valor(fantasia));
      e.definir("arquivo_banco", cnpj + ".db");
      e.definir("ativo", true);
      // Contas antigas com os mesmos valores (mesmo id, uuid e hash), por comandos diretos.
      const modelos::Tabela& tu = modelos::tabela("usuarios");
      const Instante agora = agora_utc();
      std::string cols, marcas;
      for (size_t i = 0; i < N_USUARIO; ++i) {
        cols += (i ? ", " : "") + std::string(COLUNAS_USUARIO[i]);
        marcas += i ? ", ?" : "?";
      }
      const std::string insert = "INSERT INTO usuarios (" + cols + ") VALUES (" + marcas + ")";
      for (const auto& u : usuarios) {
        const Valor& login = u[8];
        if (s.consulta("usuarios").onde("id", "=", u[0]).existe()) continue;
        if (!nulo(login) && s.consulta("usuarios").onde("login", "=", Valor(texto_de(login))).existe()) continue;
        std::vector<Valor> valores;
        for (size_t i = 0; i < N_USUARIO; ++i)
          valores.push_back(valor_usuario(*tu.coluna(COLUNAS_USUARIO[i]), u[i], agora));
        s.executar(insert, valores);
      }
      s.commit();
    }
  }

  // Tudo no arquivo principal antes da cópia.
  {
    Curta c(legado);
    c.exec("PRAGMA wal_checkpoint(TRUNCATE)");
  }
  if (!fs::exists(destino)) {
    copiar_mantendo_datas(legado, destino);
    levar_grupos(destino, usuarios);
  }
  renomear_com_tentativas(legado, fs::path(legado.string() + ".bak"));
}

}  // namespace quelta::database
