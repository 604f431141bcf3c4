// Migração da instalação de arquivo único. O arquivo antigo nunca é apagado nem alterado: só
// recebe o nome .bak (com o seu WAL) depois que o banco da empresa está completo no lugar.
//
// A ordem protege contra queda e contra o ponto de venda:
//  1. A trava da instalação (flock na pasta de dados) vale a migração inteira: uma segunda
//     partida ao mesmo tempo espera e depois encontra o trabalho feito.
//  2. O arquivo antigo é tomado só para esta conexão (locking_mode EXCLUSIVE) até ser renomeado.
//     Se outro processo o tem aberto, a migração fica para outra partida, sem tocar nele: copiar
//     um arquivo que muda dá um banco corrompido, e o que o outro gravasse depois da cópia
//     ficaria no arquivo renomeado.
//  3. Índice e contas entram no banco da instalação numa transação. Antes do COMMIT, o diário
//     (quelta_pdv.db.migracao) recebe o CNPJ e os vínculos usuário -> grupo sob os ids que as
//     contas receberam. Esse COMMIT é o ponto sem volta: antes dele nada mudou; depois, toda
//     partida segue em frente pelo diário.
//  4. O banco da empresa é montado num temporário ao lado (backup online do SQLite, vínculos,
//     fsync) e só então renomeado; depois o arquivo antigo vira .bak e o esquema da empresa é
//     atualizado; por fim o diário some.
// Retomada: com o arquivo antigo ainda no lugar, cópia e vínculos são refeitos a partir dele
// (o ponto de venda pode ter gravado vendas nele depois da queda); um banco da empresa que já
// estivesse no lugar vai para o lado com o nome .anterior, nunca é usado nem apagado.
#include "core/database/legado.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include "core/comum/erros.hpp"
#include "core/comum/texto.hpp"
#include "core/comum/uuid.hpp"
#include "core/database/arquivos.hpp"
#include "core/database/conexao.hpp"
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
enum : size_t { U_ID = 0, U_UUID = 1, U_NOME = 7, U_LOGIN = 8, U_GRUPO = N_USUARIO };

constexpr const char* COLUNAS_EMPRESA[] = {"cnpj", "razao_social", "nome_fantasia"};

// Espera pelo arquivo antigo numa partida comum: quem o tem aberto em WAL segura a trava o tempo
// todo, então esperar os 30 s só atrasaria a partida para chegar à mesma conclusão.
constexpr int ESPERA_TOMAR_MS = 500;

// Testes de queda: com esta variável igual ao nome de uma etapa, o processo termina ali mesmo
// (_exit, sem fechar nada), como se fosse morto.
constexpr const char* VARIAVEL_QUEDA = "QUELTA_TESTE_QUEDA_MIGRACAO";

void ponto_de_queda(std::string_view etapa) {
  const char* v = std::getenv(VARIAVEL_QUEDA);
  if (v && etapa == v) _exit(86);
}

// Conexão curta sem pragmas, com a espera por trava dada.
class Curta {
 public:
  Curta(const fs::path& p, int espera_ms, int flags = SQLITE_OPEN_READWRITE) {
    if (sqlite3_open_v2(p.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
      std::string m = db_ ? sqlite3_errmsg(db_) : "erro ao abrir";
      sqlite3_close_v2(db_);
      db_ = nullptr;
      throw ErroBanco("Não foi possível abrir " + p.string() + ": " + m, 1);
    }
    sqlite3_busy_timeout(db_, espera_ms);
  }
  ~Curta() { fechar(); }
  Curta(const Curta&) = delete;
  Curta& operator=(const Curta&) = delete;

  sqlite3* bruta() const { return db_; }
  void fechar() {
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
  }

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
  int tentar(const std::string& sql) { return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr); }
  void exec(const std::string& sql) {
    if (tentar(sql) != SQLITE_OK) falhar(sql);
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

// Linhas da tabela antiga com as colunas pedidas, nesta ordem; as que o arquivo não tem vêm
// NULL (arquivos de antes de a coluna existir: a atualização aditiva só roda depois, no banco
// novo). Os nomes vêm das listas acima, nunca do arquivo.
template <size_t N>
std::vector<std::vector<Valor>> ler_colunas(Curta& c, const char* tabela, const char* const (&colunas)[N],
                                            const std::string& resto) {
  std::set<std::string> existentes;
  for (auto& l : c.linhas(std::string("PRAGMA table_info(") + tabela + ")")) existentes.insert(texto_de(l.at(1)));
  std::string sql = "SELECT ";
  for (size_t i = 0; i < N; ++i) {
    std::string col = colunas[i];
    sql += (i ? ", " : "") + (existentes.count(col) ? col : "NULL AS " + col);
  }
  return c.linhas(sql + " FROM " + tabela + " " + resto);
}

// Toma o arquivo antigo só para esta conexão até ela fechar. Em locking_mode EXCLUSIVE a trava
// obtida na primeira leitura não é mais solta; num arquivo em WAL ela é exclusiva desde a
// leitura, e quem o tiver aberto em WAL (mesmo parado) a impede: é o sinal de que o ponto de
// venda está com ele. Num arquivo ainda em modo de diário, o BEGIN IMMEDIATE deixa de fora
// qualquer outro escritor.
bool tomar_so_para_si(Curta& c) {
  c.exec("PRAGMA locking_mode=EXCLUSIVE");
  int rc = c.tentar("BEGIN IMMEDIATE");
  if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) return false;
  if (rc != SQLITE_OK) c.falhar("BEGIN IMMEDIATE");
  c.linhas("SELECT count(*) FROM sqlite_master");
  c.exec("COMMIT");
  return true;
}

// --- diário ---

struct Vinculo {
  int64_t usuario;
  int64_t grupo;
};

// O que a migração decidiu antes do ponto sem volta. `copiar` falso: o banco da empresa já
// existia antes da migração e não é substituído (recebe só os vínculos).
struct Plano {
  std::string cnpj;
  bool copiar = true;
  std::vector<Vinculo> vinculos;
};

fs::path caminho_diario() { return arquivos::com_sufixo(caminho_banco_legado(), ".migracao"); }

// Linhas "chave valor": "cnpj 12345678000195", "copiar 1", "vinculo 41 2".
void gravar_diario(const Plano& p) {
  const fs::path destino = caminho_diario();
  const fs::path tmp = arquivos::com_sufixo(destino, ".tmp");
  {
    std::ofstream f(tmp, std::ios::trunc);
    f << "cnpj " << p.cnpj << "\ncopiar " << (p.copiar ? 1 : 0) << "\n";
    for (const Vinculo& v : p.vinculos) f << "vinculo " << v.usuario << " " << v.grupo << "\n";
    f.flush();
    if (!f) arquivos::falha_arquivo("Não foi possível gravar", tmp);
  }
  arquivos::sincronizar(tmp);
  fs::rename(tmp, destino);
  arquivos::sincronizar_pasta(destino.parent_path());
}

std::optional<Plano> ler_diario() {
  const fs::path p = caminho_diario();
  std::ifstream f(p);
  if (!f) return std::nullopt;
  Plano plano;
  std::string linha;
  bool tem_copiar = false, ruim = false;
  while (std::getline(f, linha)) {
    std::istringstream l(linha);
    std::string chave;
    l >> chave;
    if (chave == "cnpj") {
      l >> plano.cnpj;
    } else if (chave == "copiar") {
      int c = -1;
      l >> c;
      tem_copiar = c == 0 || c == 1;
      plano.copiar = c == 1;
    } else if (chave == "vinculo") {
      Vinculo v{};
      ruim |= !(l >> v.usuario >> v.grupo);
      plano.vinculos.push_back(v);
    } else {
      ruim |= !chave.empty();
    }
  }
  // Gravado por rename atômico: ou está inteiro, ou não existe. Outra coisa é um arquivo
  // estranho, e seguir com ele poderia dar acesso errado a alguém.
  if (ruim || !tem_copiar || texto::apenas_digitos(plano.cnpj) != plano.cnpj || plano.cnpj.size() != 14)
    throw FalhaExternaError("O diário da migração da instalação antiga (" + p.string() +
                            ") está ilegível. Mova-o da pasta de dados e abra o programa de novo.");
  return plano;
}

void apagar_diario() {
  fs::remove(caminho_diario());
  arquivos::sincronizar_pasta(caminho_diario().parent_path());
}

// Contas antigas que não entraram, com o motivo, num arquivo de texto da pasta de dados (sem
// hash nem e-mail). As linhas continuam no .bak e na tabela usuarios copiada.
void anotar(const std::vector<std::string>& notas) {
  if (notas.empty()) return;
  std::ofstream f(diretorio_dados() / "migracao_legada.txt", std::ios::app);
  const std::string quando = agora_utc().armazenado().substr(0, 19);
  for (const std::string& n : notas) f << quando << " " << n << "\n";
}

// --- contas ---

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

// Login comparado como na entrada do usuário: aparado e sem diferença de caixa.
std::string chave_login(const Valor& v) { return texto::minusculas(texto::aparar(texto_de(v))); }

struct Existentes {
  std::set<int64_t> ids;
  std::set<std::string> uuids;
  std::set<std::string> logins;
};

Existentes contas_da_instalacao(Sessao& s) {
  Existentes e;
  for (auto& l : s.consultar("SELECT id, uuid, login FROM usuarios").linhas) {
    if (auto* id = std::get_if<int64_t>(&l[0])) e.ids.insert(*id);
    if (!nulo(l[1])) e.uuids.insert(texto_de(l[1]));
    e.logins.insert(chave_login(l[2]));
  }
  return e;
}

std::string descrever(const std::vector<Valor>& u) {
  return "usuário antigo id " + texto_de(u[U_ID]) + " (login \"" + texto_de(u[U_LOGIN]) + "\")";
}

// Insere as contas antigas que cabem na instalação e devolve os vínculos das que entraram, sob
// o id que receberam. Um login que já existe (sem diferença de caixa) fica de fora e sem vínculo:
// senão o grupo antigo recairia sobre a conta de outra pessoa. Um id ocupado dá um id novo à
// conta (o uuid continua o dela); um uuid ocupado é a mesma conta já trazida de outro arquivo.
std::vector<Vinculo> inserir_contas(Sessao& s, const std::vector<std::vector<Valor>>& usuarios,
                                    std::vector<std::string>& notas) {
  const modelos::Tabela& tu = modelos::tabela("usuarios");
  const Instante agora = agora_utc();
  std::string cols, marcas;
  for (size_t i = 0; i < N_USUARIO; ++i) {
    cols += (i ? ", " : "") + std::string(COLUNAS_USUARIO[i]);
    marcas += i ? ", ?" : "?";
  }
  const std::string insert = "INSERT INTO usuarios (" + cols + ") VALUES (" + marcas + ")";
  Existentes e = contas_da_instalacao(s);
  std::vector<Vinculo> vinculos;
  for (const auto& u : usuarios) {
    const std::string login = chave_login(u[U_LOGIN]);
    const char* motivo = nullptr;
    if (nulo(u[U_NOME])) motivo = "sem nome";
    else if (login.empty()) motivo = "sem login";
    else if (e.logins.count(login)) motivo = "o login já existe na instalação";
    else if (!nulo(u[U_UUID]) && e.uuids.count(texto_de(u[U_UUID]))) motivo = "a conta já está na instalação";
    if (motivo) {
      notas.push_back(descrever(u) + " não migrado: " + motivo + ".");
      continue;
    }
    std::vector<Valor> valores;
    for (size_t i = 0; i < N_USUARIO; ++i)
      valores.push_back(valor_usuario(*tu.coluna(COLUNAS_USUARIO[i]), u[i], agora));
    const auto* id_antigo = std::get_if<int64_t>(&u[U_ID]);
    const bool id_livre = id_antigo && !e.ids.count(*id_antigo);
    if (!id_livre) valores[U_ID] = Valor(Nulo{});
    s.executar(insert, valores);
    const int64_t id = id_livre ? *id_antigo : s.ultimo_id();
    if (!id_livre) notas.push_back(descrever(u) + " migrado com o id novo " + std::to_string(id) + ".");
    e.ids.insert(id);
    e.logins.insert(login);
    e.uuids.insert(texto_de(valores[U_UUID]));
    if (auto* grupo = std::get_if<int64_t>(&u[U_GRUPO])) vinculos.push_back({id, *grupo});
  }
  return vinculos;
}

// Empresa indexada por uma versão anterior que caiu antes de terminar (sem diário): as contas
// que ela trouxe são as que estão na instalação com o mesmo id, uuid e login.
std::vector<Vinculo> vinculos_ja_migrados(Sessao& s, const std::vector<std::vector<Valor>>& usuarios) {
  std::vector<Vinculo> vinculos;
  for (const auto& u : usuarios) {
    const auto* id = std::get_if<int64_t>(&u[U_ID]);
    const auto* grupo = std::get_if<int64_t>(&u[U_GRUPO]);
    if (!id || !grupo || nulo(u[U_UUID])) continue;
    auto r = s.consultar("SELECT login FROM usuarios WHERE id = ? AND uuid = ?", {u[U_ID], u[U_UUID]});
    if (!r.linhas.empty() && chave_login(r.linhas[0][0]) == chave_login(u[U_LOGIN]))
      vinculos.push_back({*id, *grupo});
  }
  return vinculos;
}

// --- banco da empresa ---

// O banco que já está no nome final serve? Uma cópia byte a byte interrompida (de uma versão
// anterior) é menor do que o tamanho que o cabeçalho declara; uma cópia sem a tabela de vínculos
// quando havia grupos a levar deixaria as contas restritas com acesso total. Barato de propósito:
// roda a cada partida enquanto o arquivo antigo fica ao lado de uma empresa já indexada.
bool banco_pronto(const fs::path& banco, bool precisa_vinculos) {
  unsigned char h[100] = {};
  {
    std::ifstream f(banco, std::ios::binary);
    if (!f.read(reinterpret_cast<char*>(h), sizeof h)) return false;
  }
  auto be32 = [&](int i) {
    return (uint32_t(h[i]) << 24) | (uint32_t(h[i + 1]) << 16) | (uint32_t(h[i + 2]) << 8) | h[i + 3];
  };
  const uint32_t pagina = h[16] == 0 && h[17] == 1 ? 65536u : (uint32_t(h[16]) << 8) | h[17];
  // O tamanho no cabeçalho vale quando o contador de mudanças bate com o "válido para".
  if (be32(24) == be32(92) && fs::file_size(banco) < uint64_t(be32(28)) * pagina) return false;
  try {
    Curta c(banco, detail::espera_banco_ms(), SQLITE_OPEN_READONLY);
    return !precisa_vinculos || tem_tabela(c, "permissoes_usuario_empresa");
  } catch (const ErroBanco&) {
    return false;
  }
}

// Vínculos usuário -> grupo no banco novo da empresa (o arquivo copiado é de antes da tabela
// de vínculos, e a abertura normal a criaria vazia, perdendo a atribuição antiga).
void levar_grupos(const fs::path& banco, const std::vector<Vinculo>& vinculos) {
  if (vinculos.empty()) return;
  const modelos::Tabela& t = modelos::tabela("permissoes_usuario_empresa");
  auto pool = Pool::abrir(banco);
  // Cria a tabela de vínculos se falta (e a atualiza se é de antes da sincronização).
  preparar_esquema(*pool, {t.nome});
  {
    Sessao s(pool);
    s.iniciar_escrita();
    for (auto [usuario, grupo] : vinculos) {
      if (s.consulta(t.nome).onde("usuario_id", "=", Valor(usuario)).existe()) continue;
      Registro r = s.novo(t.nome);
      r.definir("usuario_id", Valor(usuario));
      r.definir("grupo_permissao_id", Valor(grupo));
    }
    s.commit();
  }
  pool->fechar();
}

// Cópia consistente pelo backup online, da conexão que tem o arquivo só para si.
void copiar_por_backup(Curta& origem, const fs::path& destino) {
  Curta d(destino, detail::espera_banco_ms(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  sqlite3_backup* b = sqlite3_backup_init(d.bruta(), "main", origem.bruta(), "main");
  if (!b) d.falhar("backup");
  int rc = sqlite3_backup_step(b, -1);
  sqlite3_backup_finish(b);
  if (rc != SQLITE_DONE) {
    throw ErroBanco(std::string("Não foi possível copiar o banco antigo: ") + sqlite3_errstr(rc), rc);
  }
}

// Monta o banco da empresa em `temporario`: cópia, vínculos, datas e modo do arquivo antigo,
// fsync. Sai sem WAL ao lado, pronto para o rename.
void montar_banco_empresa(Curta& antigo, const fs::path& legado, const fs::path& temporario,
                          const std::vector<Vinculo>& vinculos) {
  arquivos::remover_com_anexos(temporario);
  copiar_por_backup(antigo, temporario);
  ponto_de_queda("copia");
  levar_grupos(temporario, vinculos);
  for (const char* a : arquivos::ANEXOS)
    if (fs::exists(arquivos::com_sufixo(temporario, a)))
      throw FalhaExternaError("O banco novo da empresa ficou com o anexo " + std::string(a) + " aberto: " +
                              temporario.string());
  struct stat s {};
  if (::stat(legado.c_str(), &s) == 0) {
    struct timespec tempos[2] = {s.st_atim, s.st_mtim};
    ::utimensat(AT_FDCWD, temporario.c_str(), tempos, 0);
    ::chmod(temporario.c_str(), s.st_mode & 07777);
  }
  arquivos::sincronizar(temporario);
  ponto_de_queda("vinculos");
}

// Depois do arquivo antigo renomeado: o esquema da empresa atualizado no banco novo e o diário
// apagado.
void atualizar_e_encerrar(const Plano& plano) {
  const fs::path destino = caminho_banco_empresa(plano.cnpj);
  if (plano.copiar && fs::exists(destino)) {
    std::vector<std::string> nomes;
    for (const modelos::Tabela& t : modelos::catalogo())
      if (!modelos::tabela_global(t.nome)) nomes.push_back(t.nome);
    auto pool = Pool::abrir(destino);
    preparar_esquema(*pool, nomes);
    pool->fechar();
  }
  ponto_de_queda("atualizacao");
  apagar_diario();
}

// Do ponto sem volta em diante, com o arquivo antigo só para esta conexão.
void concluir(Curta& antigo, const fs::path& legado, const Plano& plano) {
  // Tudo do WAL no arquivo principal; com a trava exclusiva ninguém segura um instantâneo, e
  // um "busy" aqui deixaria linhas para trás.
  auto ck = antigo.linhas("PRAGMA wal_checkpoint(TRUNCATE)");
  if (ck.empty() || texto_de(ck[0][0]) != "0")
    throw ErroBanco("O banco antigo está em uso: não foi possível levar o WAL ao arquivo principal.", SQLITE_BUSY);

  if (plano.copiar) {
    const fs::path destino = caminho_banco_empresa(plano.cnpj);
    const fs::path temporario = arquivos::com_sufixo(destino, ".migrando");
    montar_banco_empresa(antigo, legado, temporario, plano.vinculos);
    if (arquivos::existe_com_anexos(destino))
      arquivos::mover_com_anexos(destino, arquivos::nome_livre(arquivos::com_sufixo(destino, ".anterior")));
    fs::rename(temporario, destino);
    arquivos::sincronizar_pasta(destino.parent_path());
    ponto_de_queda("renomeacao");
  } else {
    // O banco da empresa que já existia não é substituído, mas as contas restritas que acabam
    // de entrar precisam do vínculo nele: sem vínculo, a conta teria acesso total na empresa.
    levar_grupos(caminho_banco_empresa(plano.cnpj), plano.vinculos);
  }
  const fs::path bak = arquivos::nome_livre(arquivos::com_sufixo(legado, ".bak"));
  arquivos::mover_com_anexos(legado, bak);
  arquivos::sincronizar_pasta(legado.parent_path());
  ponto_de_queda("bak");
  antigo.fechar();
  // O WAL do .bak ficou vazio pelo checkpoint: não guarda nada.
  const fs::path wal = arquivos::com_sufixo(bak, "-wal");
  std::error_code ec;
  if (fs::exists(wal) && fs::file_size(wal, ec) == 0 && !ec) fs::remove(wal, ec);
  atualizar_e_encerrar(plano);
}

struct LidoDoAntigo {
  std::string cnpj, razao, fantasia;
  std::vector<std::vector<Valor>> usuarios;
  bool precisa_vinculos() const {
    return std::any_of(usuarios.begin(), usuarios.end(), [](const auto& u) { return !nulo(u[U_GRUPO]); });
  }
};

// Empresa (a primeira por id) e contas do arquivo antigo; vazio sem empresa com CNPJ de 14
// dígitos.
std::optional<LidoDoAntigo> ler_antigo(Curta& antigo) {
  if (!tem_tabela(antigo, "empresas")) return std::nullopt;
  auto empresa = ler_colunas(antigo, "empresas", COLUNAS_EMPRESA, "ORDER BY id LIMIT 1");
  if (empresa.empty()) return std::nullopt;
  // O CNPJ vira nome de arquivo: vale o que tem 14 dígitos depois de tirar a pontuação
  // ("11.111.111/0001-11" digitado na configuração); outra coisa deixa o arquivo como está.
  LidoDoAntigo l;
  l.cnpj = texto::apenas_digitos(texto_de(empresa[0][0]));
  if (l.cnpj.size() != 14) return std::nullopt;
  l.razao = texto::aparar(texto_de(empresa[0][1]));
  l.fantasia = texto::aparar(texto_de(empresa[0][2]));
  if (tem_tabela(antigo, "usuarios")) l.usuarios = ler_colunas(antigo, "usuarios", COLUNAS_USUARIO, "ORDER BY id");
  return l;
}

// Há o que migrar? Só lê (com a espera comum): a partida de quem ainda usa o banco padrão sem
// CNPJ, ou já migrou, não toma o arquivo nem espera pelo ponto de venda.
bool ha_o_que_migrar(const fs::path& legado) {
  std::optional<LidoDoAntigo> l;
  {
    Curta c(legado, detail::espera_banco_ms());
    l = ler_antigo(c);
  }
  if (!l) return false;
  Sessao s = nova_sessao_global();
  if (!s.consulta("empresas_instaladas").onde("cnpj", "=", l->cnpj).existe()) return true;
  const fs::path destino = caminho_banco_empresa(l->cnpj);
  return !(fs::exists(destino) && banco_pronto(destino, l->precisa_vinculos()));
}

// Primeira passagem: lê o arquivo antigo e decide. Sem empresa com CNPJ de 14 dígitos, ou com a
// empresa já indexada e um banco dela que serve, nada a fazer. Indexa empresa e contas e grava o
// diário antes do COMMIT.
std::optional<Plano> planejar(Curta& antigo) {
  std::optional<LidoDoAntigo> lido = ler_antigo(antigo);
  if (!lido) return std::nullopt;
  const std::string& razao = lido->razao;
  const std::string& fantasia = lido->fantasia;
  const auto& usuarios = lido->usuarios;
  Plano plano;
  plano.cnpj = lido->cnpj;

  const fs::path destino = caminho_banco_empresa(plano.cnpj);
  Sessao s = nova_sessao_global();
  s.iniciar_escrita();
  if (s.consulta("empresas_instaladas").onde("cnpj", "=", plano.cnpj).existe()) {
    // Já indexada. Com um banco da empresa que serve, o arquivo antigo fica onde está. Sem ele,
    // ou com uma cópia pela metade, é uma migração de uma versão anterior que não terminou.
    if (fs::exists(destino) && banco_pronto(destino, lido->precisa_vinculos())) return std::nullopt;
    plano.vinculos = vinculos_ja_migrados(s, usuarios);
    s.rollback();
    gravar_diario(plano);
    return plano;
  }
  Registro e = s.novo("empresas_instaladas");
  e.definir("cnpj", plano.cnpj);
  e.definir("razao_social", razao.empty() ? plano.cnpj : razao);
  e.definir("nome_fantasia", fantasia.empty() ? Valor(Nulo{}) : Valor(fantasia));
  e.definir("arquivo_banco", plano.cnpj + ".db");
  e.definir("ativo", true);
  std::vector<std::string> notas;
  plano.vinculos = inserir_contas(s, usuarios, notas);
  s.flush();
  plano.copiar = !arquivos::existe_com_anexos(destino);
  gravar_diario(plano);
  try {
    ponto_de_queda("diario");
    s.commit();
  } catch (...) {
    apagar_diario();
    throw;
  }
  anotar(notas);
  ponto_de_queda("indice");
  return plano;
}

}  // namespace

void migrar_instalacao_legada() {
  const fs::path legado = caminho_banco_legado();
  if (!fs::exists(legado) && !fs::exists(caminho_diario())) return;

  // Tudo sob a trava, também a leitura que decide: outra partida migrando renomeia o arquivo
  // antigo e o WAL dele debaixo de quem o lê.
  arquivos::TravaPasta trava(
      diretorio_dados(), detail::espera_banco_ms(),
      "Outra abertura do programa está migrando a instalação antiga. Aguarde ela terminar e abra o programa de novo.");
  std::optional<Plano> plano = ler_diario();
  if (!plano && (!fs::exists(legado) || !ha_o_que_migrar(legado))) return;
  if (!fs::exists(legado)) {
    // Caiu depois de o arquivo antigo virar .bak: falta só o fim.
    if (plano) atualizar_e_encerrar(*plano);
    return;
  }
  if (plano) {
    // Diário sem a empresa no índice: caiu antes do COMMIT, então nada valeu; recomeça.
    Sessao s = nova_sessao_global();
    if (!s.consulta("empresas_instaladas").onde("cnpj", "=", plano->cnpj).existe()) {
      apagar_diario();
      plano.reset();
    }
  }

  Curta antigo(legado, plano ? detail::espera_banco_ms() : std::min(ESPERA_TOMAR_MS, detail::espera_banco_ms()));
  if (!tomar_so_para_si(antigo)) {
    // Outro processo (o ponto de venda) está com o arquivo: nesta partida ele continua sendo o
    // banco padrão, intocado. Depois do ponto sem volta isso não serve mais: a empresa já está
    // no índice e a partida abriria um banco vazio para ela.
    if (!plano) return;
    throw FalhaExternaError(
        "A mudança da instalação antiga para o banco da empresa não terminou e o arquivo " + legado.string() +
        " está aberto por outro programa (o ponto de venda?). Feche-o e abra este programa de novo.");
  }
  if (!plano) plano = planejar(antigo);
  if (plano) concluir(antigo, legado, *plano);
}

}  // namespace quelta::database
