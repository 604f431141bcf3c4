// Formato interno: uma linha que atravessa é um vector<Valor> na ordem das colunas do catálogo,
// já na forma gravada local (booleano 0/1, instante 'YYYY-MM-DD HH:MM:SS.ffffff' UTC, decimal
// como Decimal ou inteiro). O lado do servidor converte para texto na ida e de texto na volta.
#include "core/services/sistema/sincronizacao_service.hpp"

#include <algorithm>
#include <iterator>
#include <cctype>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <unordered_map>

#include "core/database/sessao.hpp"
#include "core/models/catalogo.hpp"
#include "core/services/sistema/sincronizacao_servidor.hpp"

namespace quelta::sistema {

using database::Sessao;
using detail::FalhaServidor;
using detail::ident;
using detail::Parametro;
using detail::Servidor;
using modelos::Coluna;
using modelos::Tabela;
using modelos::TipoColuna;
using Linha = std::vector<Valor>;

namespace {

// Tabelas de cada máquina. As ligações de permissão também ficam: são chaveadas pelo id do
// usuário num banco da instalação que nunca sincroniza, então noutro terminal o mesmo id é
// outra pessoa.
const std::set<std::string, std::less<>> LOCAIS{
    "configuracoes_sincronizacao", "configuracoes_aparencia", "configuracoes_impressora",
    "credenciais_api_banco",       "mensagens_recebidas",     "tipos_ordem_servico",
    "campos_tipo_ordem_servico",   "permissoes_usuario_empresa"};

const char* MSG_NAO_CONFIGURADA =
    "Sincronização não configurada. Preencha o servidor em Sistema → Configurações → "
    "Sincronização.";
const char* MSG_DESATIVADA = "A sincronização está desativada nas configurações.";

std::string minusculas(std::string_view t) {
  std::string r(t);
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

// Primeiros n caracteres (não corta uma letra acentuada ao meio).
std::string primeiros(std::string_view t, size_t n) {
  size_t i = 0, conta = 0;
  while (i < t.size() && conta < n) {
    ++i;
    while (i < t.size() && (static_cast<unsigned char>(t[i]) & 0xC0) == 0x80) ++i;
    ++conta;
  }
  return std::string(t.substr(0, i));
}

}  // namespace

const std::vector<std::string>& tabelas_sincronizadas() {
  static const std::vector<std::string> r = [] {
    std::vector<std::string> v;
    for (const Tabela& t : modelos::catalogo())
      if (t.entidade && !modelos::tabela_global(t.nome) && !LOCAIS.count(t.nome)) v.push_back(t.nome);
    return v;
  }();
  return r;
}

bool tabela_sincronizada(std::string_view nome) {
  const auto& v = tabelas_sincronizadas();
  return std::find(v.begin(), v.end(), nome) != v.end();
}

Valor em_utc(const Valor& v) {
  if (const auto* i = std::get_if<Instante>(&v)) return i->com_zona(true);
  return v;
}

std::string traduzir_falha(std::string_view texto, std::string_view host, int porta,
                           std::string_view banco) {
  const std::string alvo = std::string(host) + ":" + std::to_string(porta);
  const std::string t(texto), m = minusculas(texto);
  if (t.find("password authentication failed") != std::string::npos ||
      (t.find("role") != std::string::npos && t.find("does not exist") != std::string::npos))
    return "Usuário ou senha recusados pelo servidor " + alvo + ".";
  if (t.find("does not exist") != std::string::npos && !banco.empty() &&
      t.find(banco) != std::string::npos)
    return "O banco '" + std::string(banco) + "' não existe em " + alvo + ".";
  if (m.find("timeout") != std::string::npos || m.find("could not connect") != std::string::npos)
    return "Não foi possível conectar em " + alvo +
           ". Verifique a internet, o endereço e se o servidor aceita conexões externas.";
  if (m.find("ssl") != std::string::npos)
    return "Falha de SSL com " + alvo + ". Se o servidor não exige SSL, desmarque a opção.";
  return "Falha ao falar com " + alvo + ": " + primeiros(t, 200);
}

std::optional<database::Registro> configuracao_sincronizacao(Sessao& s) {
  return s.consulta("configuracoes_sincronizacao").ordenar("id").primeiro();
}

int64_t pendentes_sincronizacao(Sessao& s) {
  int64_t total = 0;
  for (const std::string& n : tabelas_sincronizadas())
    total += s.consulta(n).onde("pendente_sincronizacao", "=", true).contar();
  return total;
}

Json estado_sincronizacao(Sessao& s) {
  auto c = configuracao_sincronizacao(s);
  Json r;
  const bool configurado = c && !c->texto("host").empty();
  r["configurado"] = configurado;
  r["ativo"] = c ? c->booleano("ativo") : false;
  r["servidor"] = configurado ? c->texto("host") + ":" + std::to_string(c->inteiro("porta")) : "";
  r["dispositivo"] = c ? c->texto("dispositivo") : "";
  r["intervalo_minutos"] = c ? c->inteiro("intervalo_minutos") : 5;
  auto u = c ? c->instante("ultima_sincronizacao") : std::nullopt;
  r["ultima_sincronizacao"] = u ? u->com_zona(true).iso() : "";
  r["ultimo_erro"] = c ? c->texto("ultimo_erro") : "";
  int64_t total = 0;
  Json por_tabela = Json::object();
  for (const std::string& n : tabelas_sincronizadas())
    if (int64_t k = s.consulta(n).onde("pendente_sincronizacao", "=", true).contar(); k > 0) {
      por_tabela[n] = k;
      total += k;
    }
  r["pendentes"] = total;
  // Além das chaves do estado: o painel mostra onde estão as pendentes.
  r["pendentes_por_tabela"] = por_tabela;
  return r;
}

namespace {

// ---------------------------------------------------------------- conversões de valor

std::string texto_de(const Valor& v) {
  if (const auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
  if (const auto* d = std::get_if<Decimal>(&v)) return d->texto();
  if (const auto* t = std::get_if<std::string>(&v)) return *t;
  if (const auto* b = std::get_if<bool>(&v)) return *b ? "1" : "0";
  if (const auto* d = std::get_if<Data>(&v)) return d->iso();
  if (const auto* i = std::get_if<Instante>(&v)) return i->armazenado();
  return "";
}

bool verdadeiro(const Valor& v) {
  if (const auto* i = std::get_if<int64_t>(&v)) return *i != 0;
  if (const auto* b = std::get_if<bool>(&v)) return *b;
  if (const auto* d = std::get_if<Decimal>(&v)) return !d->zero();
  if (const auto* t = std::get_if<std::string>(&v)) return *t == "1" || *t == "true" || *t == "t";
  return false;
}

// Valor local -> parâmetro do servidor. O instante gravado sem zona é UTC: vai com "+00", senão
// o servidor o tomaria pela hora local dele e o cursor correria adiantado ou atrasado.
Parametro para_servidor(const Coluna& c, const Valor& v) {
  if (nulo(v)) return std::nullopt;
  switch (c.tipo) {
    case TipoColuna::Booleano: return verdadeiro(v) ? "true" : "false";
    case TipoColuna::Instante: {
      auto i = Instante::tentar_iso(texto_de(v));
      if (!i) return std::nullopt;
      return std::get<Instante>(em_utc(*i)).armazenado() + "+00";
    }
    default: return texto_de(v);
  }
}

// Texto do servidor (sessão em UTC) -> valor na forma gravada local.
Valor do_servidor(const Coluna& c, const std::optional<std::string>& t) {
  if (!t) return Nulo{};
  switch (c.tipo) {
    case TipoColuna::Booleano: return int64_t{*t == "t" || *t == "true"};
    case TipoColuna::Inteiro: return int64_t{std::stoll(*t)};
    case TipoColuna::Decimal: return Decimal::de_texto(*t);
    case TipoColuna::Instante: {
      auto i = Instante::tentar_iso(*t);
      return i ? Valor(i->armazenado()) : Valor(Nulo{});
    }
    default: return *t;
  }
}

std::string lista_colunas(const Tabela& t, const std::string& prefixo = "") {
  std::string r;
  for (const auto& c : t.colunas) r += (r.empty() ? "" : ", ") + prefixo + ident(c.nome);
  return r;
}

// As colunas que se gravam numa linha (todas menos o id, que cada banco atribui).
std::string colunas_gravadas(const Tabela& t) {
  std::string r;
  for (const auto& c : t.colunas)
    if (!c.chave_primaria) r += (r.empty() ? "" : ", ") + ident(c.nome);
  return r;
}

// "c1 = <valor(c1)>, ..." das colunas gravadas (com ou sem o uuid).
template <class F>
std::string atribuicoes(const Tabela& t, F valor, bool com_uuid) {
  std::string r;
  for (const auto& c : t.colunas)
    if (!c.chave_primaria && (com_uuid || c.nome != "uuid"))
      r += (r.empty() ? "" : ", ") + ident(c.nome) + " = " + valor(c.nome);
  return r;
}

std::string marcadores(size_t n) {
  std::string r;
  for (size_t i = 0; i < n; ++i) r += i ? ",?" : "?";
  return r;
}

std::string json_lista(const std::vector<std::string>& v) { return nlohmann::json(v).dump(); }

// ---------------------------------------------------------------- os dois lados

// Identidade e versão de uma linha no lado de destino.
struct Existente {
  std::string uuid;
  int64_t id = 0;
  int64_t versao = 0;
};

// O que a tradução e a procura de gêmeos precisam de cada lado, em lotes (uma ida por lote).
class Lado {
 public:
  virtual ~Lado() = default;
  virtual std::unordered_map<int64_t, std::string> uuids(const std::string& t,
                                                          const std::vector<int64_t>& ids) = 0;
  virtual std::unordered_map<std::string, int64_t> ids(const std::string& t,
                                                        const std::vector<std::string>& uuids) = 0;
  // Linhas com um destes valores na coluna: valor -> existente (uuid também serve de coluna).
  virtual std::map<std::string, Existente> por_coluna(const Tabela& t, const Coluna& c,
                                                      const std::vector<std::string>& valores) = 0;
};

class LadoLocal : public Lado {
 public:
  explicit LadoLocal(Sessao& s) : s_(s) {}
  std::unordered_map<int64_t, std::string> uuids(const std::string& t,
                                                  const std::vector<int64_t>& ids) override {
    std::unordered_map<int64_t, std::string> r;
    std::vector<Valor> ps(ids.begin(), ids.end());
    auto res = s_.consultar("SELECT id, uuid FROM " + ident(t) + " WHERE id IN (" +
                            marcadores(ps.size()) + ")", ps);
    for (auto& l : res.linhas) r[std::get<int64_t>(l[0])] = texto_de(l[1]);
    return r;
  }
  std::unordered_map<std::string, int64_t> ids(const std::string& t,
                                                const std::vector<std::string>& uuids) override {
    std::unordered_map<std::string, int64_t> r;
    for (auto& [u, e] : por_coluna(modelos::tabela(t), *modelos::tabela(t).coluna("uuid"), uuids))
      r[u] = e.id;
    return r;
  }
  std::map<std::string, Existente> por_coluna(const Tabela& t, const Coluna& c,
                                              const std::vector<std::string>& valores) override {
    std::map<std::string, Existente> r;
    if (valores.empty()) return r;
    std::vector<Valor> ps(valores.begin(), valores.end());
    auto res = s_.consultar("SELECT CAST(" + ident(c.nome) + " AS TEXT), uuid, id, row_version FROM " +
                                ident(t.nome) + " WHERE " + ident(c.nome) + " IN (" +
                                marcadores(ps.size()) + ")",
                            ps);
    for (auto& l : res.linhas)
      r.emplace(texto_de(l[0]), Existente{texto_de(l[1]), std::get<int64_t>(l[2]),
                                          nulo(l[3]) ? 0 : std::get<int64_t>(l[3])});
    return r;
  }

 private:
  Sessao& s_;
};

class LadoServidor : public Lado {
 public:
  explicit LadoServidor(Servidor& s) : s_(s) {}
  std::unordered_map<int64_t, std::string> uuids(const std::string& t,
                                                  const std::vector<int64_t>& ids) override {
    std::unordered_map<int64_t, std::string> r;
    auto res = s_.executar("SELECT id, uuid FROM " + ident(t) +
                               " WHERE id = ANY(ARRAY(SELECT json_array_elements_text($1::json)::bigint))",
                           {nlohmann::json(ids).dump()});
    for (int i = 0; i < res.linhas(); ++i) r[std::stoll(res.texto(i, 0))] = res.texto(i, 1);
    return r;
  }
  std::unordered_map<std::string, int64_t> ids(const std::string& t,
                                                const std::vector<std::string>& uuids) override {
    // Tabela local apontada (p.ex. os tipos de OS semeados com uuid pelo nome): no servidor é só
    // âncora de identidade; o uuid que falta entra ali sem nenhum dado da linha.
    if (!tabela_sincronizada(t))
      s_.executar("INSERT INTO " + ident(t) +
                      " (uuid) SELECT json_array_elements_text($1::json) ON CONFLICT (uuid) DO NOTHING",
                  {json_lista(uuids)});
    std::unordered_map<std::string, int64_t> r;
    auto res = s_.executar("SELECT uuid, id FROM " + ident(t) +
                               " WHERE uuid = ANY(ARRAY(SELECT json_array_elements_text($1::json)))",
                           {json_lista(uuids)});
    for (int i = 0; i < res.linhas(); ++i) r[res.texto(i, 0)] = std::stoll(res.texto(i, 1));
    return r;
  }
  std::map<std::string, Existente> por_coluna(const Tabela& t, const Coluna& c,
                                              const std::vector<std::string>& valores) override {
    std::map<std::string, Existente> r;
    if (valores.empty()) return r;
    // Os valores convertidos ao tipo da coluna (não a coluna ao texto): assim o índice único
    // serve e cada lote custa uma busca por linha, não uma varredura da tabela.
    auto res = s_.executar("SELECT " + ident(c.nome) + "::text, uuid, id, row_version FROM " +
                               ident(t.nome) + " WHERE " + ident(c.nome) +
                               " = ANY(ARRAY(SELECT json_array_elements_text($1::json))::" +
                               detail::tipo_servidor(c) + "[])",
                           {json_lista(valores)});
    for (int i = 0; i < res.linhas(); ++i)
      r.emplace(res.texto(i, 0), Existente{res.texto(i, 1), std::stoll(res.texto(i, 2)),
                                           std::stoll(res.valor(i, 3).value_or("0"))});
    return r;
  }

 private:
  Servidor& s_;
};

// ---------------------------------------------------------------- tradutor de identidade

// Um por sentido por rodada: (tabela, id na origem) -> uuid e (tabela, uuid) -> id no destino,
// em cache, para que os 20 itens de uma venda não perguntem 20 vezes pelo mesmo produto.
class Tradutor {
 public:
  Tradutor(Lado& origem, Lado& destino) : o_(origem), d_(destino) {}

  // Resolve de uma vez as chaves estrangeiras das linhas do lote.
  void preparar(const Tabela& t, const std::vector<Linha>& linhas) {
    for (size_t ci = 0; ci < t.colunas.size(); ++ci) {
      const Coluna& c = t.colunas[ci];
      if (c.referencia.empty() || modelos::tabela_global(c.referencia)) continue;
      auto& uu = uuid_[c.referencia];
      std::vector<int64_t> faltam;
      for (const Linha& l : linhas)
        if (const auto* id = std::get_if<int64_t>(&l[ci]); id && !uu.count(*id)) {
          faltam.push_back(*id);
          uu[*id] = "";  // ausente até a resposta dizer o contrário
        }
      if (!faltam.empty())
        for (auto& [id, u] : o_.uuids(c.referencia, faltam)) uu[id] = u;
      auto& di = id_[c.referencia];
      std::vector<std::string> sem;
      for (int64_t id : faltam)
        if (!uu[id].empty() && !di.count(uu[id])) sem.push_back(uu[id]);
      if (!sem.empty()) {
        auto achados = d_.ids(c.referencia, sem);
        for (const auto& u : sem) di[u] = achados.count(u) ? achados[u] : 0;
      }
    }
  }
  // Troca as chaves pela identidade no destino; falso quando alguma não existe lá (a linha fica
  // para a próxima rodada: nunca se grava um órfão apontando para o id errado).
  bool traduzir(const Tabela& t, Linha& l) {
    for (size_t ci = 0; ci < t.colunas.size(); ++ci) {
      const Coluna& c = t.colunas[ci];
      if (c.referencia.empty() || modelos::tabela_global(c.referencia)) continue;
      const auto* id = std::get_if<int64_t>(&l[ci]);
      if (!id) continue;
      const std::string& u = uuid_[c.referencia][*id];
      if (u.empty()) return false;
      int64_t destino = id_[c.referencia][u];
      if (destino == 0) return false;
      l[ci] = destino;
    }
    return true;
  }
  void registrar(const std::string& t, const std::string& uuid, int64_t id_destino) {
    id_[t][uuid] = id_destino;
  }

 private:
  Lado& o_;
  Lado& d_;
  std::unordered_map<std::string, std::unordered_map<int64_t, std::string>> uuid_;
  std::unordered_map<std::string, std::unordered_map<std::string, int64_t>> id_;
};

// Colunas declaradas únicas além de id e uuid, na ordem das colunas.
std::vector<int> chaves_naturais(const Tabela& t) {
  std::vector<int> r;
  for (size_t i = 0; i < t.colunas.size(); ++i)
    if (t.colunas[i].unico && t.colunas[i].nome != "uuid" && !t.colunas[i].chave_primaria)
      r.push_back(static_cast<int>(i));
  return r;
}

struct Posicoes {
  int id, uuid, pend, versao, origem;
  explicit Posicoes(const Tabela& t)
      : id(t.posicao_obrigatoria("id")), uuid(t.posicao_obrigatoria("uuid")),
        pend(t.posicao_obrigatoria("pendente_sincronizacao")),
        versao(t.posicao_obrigatoria("row_version")), origem(t.posicao_obrigatoria("dispositivo_origem")) {}
};

int64_t versao_de(const Linha& l, const Posicoes& p) {
  const auto* v = std::get_if<int64_t>(&l[p.versao]);
  return v ? *v : 1;
}

// Para cada linha do lote, a existente no destino: pelo uuid e, faltando, por um gêmeo com o
// mesmo valor numa chave natural (o gêmeo passa o seu uuid à linha, que então é a mesma).
// `adotados` recebe (índice da linha, uuid do gêmeo).
std::vector<std::optional<Existente>> procurar_existentes(
    Lado& destino, const Tabela& t, const std::vector<Linha>& linhas, const Posicoes& p,
    std::vector<std::pair<size_t, std::string>>& adotados) {
  std::vector<std::optional<Existente>> r(linhas.size());
  std::vector<std::string> uuids;
  for (const Linha& l : linhas) uuids.push_back(texto_de(l[p.uuid]));
  auto por_uuid = destino.por_coluna(t, *t.coluna("uuid"), uuids);
  for (size_t i = 0; i < linhas.size(); ++i)
    if (auto it = por_uuid.find(uuids[i]); it != por_uuid.end()) r[i] = it->second;
  for (int ci : chaves_naturais(t)) {
    std::vector<std::string> valores;
    for (size_t i = 0; i < linhas.size(); ++i)
      if (!r[i] && !nulo(linhas[i][ci]) && !texto_de(linhas[i][ci]).empty())
        valores.push_back(texto_de(linhas[i][ci]));
    if (valores.empty()) continue;
    auto achados = destino.por_coluna(t, t.colunas[ci], valores);
    for (size_t i = 0; i < linhas.size(); ++i) {
      if (r[i] || nulo(linhas[i][ci])) continue;
      if (auto it = achados.find(texto_de(linhas[i][ci])); it != achados.end()) {
        r[i] = it->second;
        adotados.emplace_back(i, it->second.uuid);
      }
    }
  }
  return r;
}

struct Config {
  int64_t id = 0;
  detail::DadosConexao conexao;
  std::string dispositivo;
  std::optional<std::string> cursor;  // forma gravada
};

Config conferir_configuracao(Sessao& s) {
  auto c = configuracao_sincronizacao(s);
  if (!c || c->texto("host").empty()) throw SincronizacaoError(MSG_NAO_CONFIGURADA);
  if (!c->booleano("ativo")) throw SincronizacaoError(MSG_DESATIVADA);
  Config r;
  r.id = c->id();
  r.conexao.host = c->texto("host");
  r.conexao.porta = c->inteiro("porta") > 0 ? static_cast<int>(c->inteiro("porta")) : 5432;
  r.conexao.banco = c->texto("banco").empty() ? "quelta" : c->texto("banco");
  r.conexao.usuario = c->texto("usuario");
  r.conexao.senha = c->texto("senha");
  r.conexao.exigir_ssl = c->booleano("exigir_ssl");
  r.dispositivo = c->texto("dispositivo");
  if (auto u = c->instante("ultima_sincronizacao")) r.cursor = u->armazenado();
  return r;
}

std::string traduzir_de(const Config& c, std::string_view texto) {
  return traduzir_falha(texto, c.conexao.host, c.conexao.porta, c.conexao.banco);
}

std::unique_ptr<Servidor> conectar(const Config& c) {
  try {
    return std::make_unique<Servidor>(c.conexao);
  } catch (const FalhaServidor& e) {
    throw SincronizacaoError(traduzir_de(c, e.what()));
  }
}

// ---------------------------------------------------------------- envio

struct Marca {
  std::string tabela;
  int64_t id;
  int64_t versao;
  std::string uuid_adotado;  // vazio: o uuid fica
  // Só nas linhas que esta rodada gravou no servidor: o carimbo que ele pôs e a origem enviada,
  // para a cópia local ficar igual à do servidor sem recebê-la de volta.
  Valor carimbo;
  Valor origem;
};

struct Recusa {
  std::string tabela, uuid, motivo;
};

// O que as duas direções de uma rodada compartilham: os dois lados e o tradutor da direção.
class Direcao {
 protected:
  Direcao(Sessao& s, Servidor& srv, bool envio)
      : s_(s), srv_(srv), local_(s), servidor_(srv),
        tradutor_(envio ? static_cast<Lado&>(local_) : servidor_,
                  envio ? static_cast<Lado&>(servidor_) : local_) {}

  Sessao& s_;
  Servidor& srv_;
  LadoLocal local_;
  LadoServidor servidor_;
  Tradutor tradutor_;
};

class Envio : public Direcao {
 public:
  Envio(Sessao& s, Servidor& srv, const Config& cfg, int lote)
      : Direcao(s, srv, true), cfg_(cfg), lote_(lote) {}

  int64_t enviar(const AoProgredirSincronizacao& progresso) {
    srv_.executar("BEGIN");
    try {
      for (const std::string& n : tabelas_sincronizadas()) {
        enviar_tabela(modelos::tabela(n));
        if (progresso) progresso("envio", n, enviados_);
      }
      srv_.executar("COMMIT");
    } catch (...) {
      srv_.tentar("ROLLBACK");
      throw;
    }
    // O servidor já gravou: agora as marcas locais, em transações curtas, para o ponto de venda
    // não esperar pela trava de escrita durante a rodada inteira.
    aplicar_marcas();
    return enviados_;
  }
  const std::vector<Recusa>& recusas() const { return recusas_; }
  // Transações (xmin) em que esta rodada gravou linhas no servidor.
  const std::set<std::string>& proprias() const { return proprias_; }

 private:
  void enviar_tabela(const Tabela& t) {
    const Posicoes p(t);
    auto res = s_.consultar("SELECT " + lista_colunas(t) + " FROM " + ident(t.nome) +
                                " WHERE pendente_sincronizacao = 1 ORDER BY id LIMIT ?",
                            {int64_t{lote_}});
    // Em fatias de LOTE_SINCRONIZACAO: cada ida ao servidor e cada lista de parâmetros do SQLite
    // fica pequena, qualquer que seja o lote pedido.
    for (size_t i = 0; i < res.linhas.size(); i += LOTE_SINCRONIZACAO) {
      const size_t fim = std::min(res.linhas.size(), i + LOTE_SINCRONIZACAO);
      enviar_fatia(t, p, std::vector<Linha>(std::make_move_iterator(res.linhas.begin() + i),
                                            std::make_move_iterator(res.linhas.begin() + fim)));
    }
  }

  void enviar_fatia(const Tabela& t, const Posicoes& p, std::vector<Linha> origem) {
    tradutor_.preparar(t, origem);
    std::vector<Linha> saida;
    std::vector<int64_t> ids_locais;
    for (Linha& l : origem) {
      Linha x = l;
      if (!tradutor_.traduzir(t, x)) continue;
      x[p.pend] = int64_t{0};
      if (!cfg_.dispositivo.empty() && (nulo(x[p.origem]) || texto_de(x[p.origem]).empty()))
        x[p.origem] = cfg_.dispositivo;
      ids_locais.push_back(std::get<int64_t>(l[p.id]));
      saida.push_back(std::move(x));
    }
    std::vector<std::pair<size_t, std::string>> adotados;
    auto existentes = procurar_existentes(servidor_, t, saida, p, adotados);
    std::map<size_t, std::string> uuid_novo(adotados.begin(), adotados.end());
    for (auto& [i, u] : adotados) saida[i][p.uuid] = u;

    std::vector<size_t> inserir, atualizar, deixar;
    for (size_t i = 0; i < saida.size(); ++i) {
      if (!existentes[i]) inserir.push_back(i);
      else if (existentes[i]->versao < versao_de(saida[i], p)) atualizar.push_back(i);
      else deixar.push_back(i);  // a versão do servidor é igual ou maior: ela prevalece
      if (existentes[i]) tradutor_.registrar(t.nome, existentes[i]->uuid, existentes[i]->id);
    }
    std::vector<size_t> aceitas = deixar;
    gravar(t, p, saida, inserir, atualizar, aceitas);
    for (size_t i : aceitas) {
      Marca m{t.nome, ids_locais[i], versao_de(saida[i], p), uuid_novo.count(i) ? uuid_novo[i] : "", Nulo{}, Nulo{}};
      if (auto c = carimbos_.find(texto_de(saida[i][p.uuid])); c != carimbos_.end()) {
        m.carimbo = c->second;
        m.origem = saida[i][p.origem];
      }
      marcas_.push_back(std::move(m));
    }
  }

  // As linhas escolhidas no formato de texto do COPY, nas colunas gravadas.
  std::string copy_de(const Tabela& t, const std::vector<Linha>& linhas, const std::vector<size_t>& quais) {
    std::string r;
    for (size_t i : quais) {
      bool primeira = true;
      for (size_t ci = 0; ci < t.colunas.size(); ++ci) {
        if (t.colunas[ci].chave_primaria) continue;
        if (!primeira) r += '\t';
        primeira = false;
        detail::acrescentar_copy(r, para_servidor(t.colunas[ci], linhas[i][ci]));
      }
      r += '\n';
    }
    return r;
  }

  // Tabela temporária da rodada com as colunas gravadas de `t`, nos tipos do servidor, sem
  // índices nem gatilho: o lote entra nela pelo COPY e vai à tabela de verdade num só comando.
  // Criada fora de qualquer ponto de salvamento, para que um lote desfeito não a leve junto.
  std::string lote_temporario(const Tabela& t) {
    const std::string nome = "pg_temp." + ident("lote_" + t.nome);
    if (temporarias_.insert(t.nome).second)
      srv_.executar("CREATE TEMP TABLE " + ident("lote_" + t.nome) + " AS SELECT " + colunas_gravadas(t) +
                    " FROM " + ident(t.nome) + " WITH NO DATA");
    return nome;
  }

  // Grava o lote de uma vez; quando o servidor recusa, refaz linha a linha para que só as
  // recusadas fiquem pendentes (com o motivo anotado) e as outras sigam.
  void gravar(const Tabela& t, const Posicoes& p, const std::vector<Linha>& saida,
              const std::vector<size_t>& inserir, const std::vector<size_t>& atualizar,
              std::vector<size_t>& aceitas) {
    if (inserir.empty() && atualizar.empty()) return;
    const std::string colunas = colunas_gravadas(t);
    const std::string sets = atribuicoes(t, [](const std::string& c) { return "j." + ident(c); }, false);
    const std::string lote = lote_temporario(t);
    const Coluna* alterado = t.coluna("alterado_em");
    // O texto do COPY entra nos tipos das colunas do servidor: texto longo demais ou número fora
    // da coluna é recusado (nunca cortado), e a linha cai no refazer uma a uma.
    const std::string sql_inserir = "INSERT INTO " + ident(t.nome) + " (" + colunas + ") SELECT " +
                                    colunas + " FROM " + lote + " RETURNING uuid, id, xmin, alterado_em";
    const std::string sql_atualizar = "UPDATE " + ident(t.nome) + " AS d SET " + sets + " FROM " + lote +
                                      " j WHERE d.uuid = j.uuid AND d.row_version < j.row_version RETURNING d.uuid, d.xmin, d.alterado_em";
    auto carregar = [&](const std::vector<size_t>& quais) {
      srv_.executar("TRUNCATE " + lote);
      srv_.copiar("COPY " + lote + " (" + colunas + ") FROM STDIN", copy_de(t, saida, quais));
    };
    auto rodar = [&](const std::vector<size_t>& ins, const std::vector<size_t>& atu) {
      if (!ins.empty()) {
        carregar(ins);
        auto r = srv_.executar(sql_inserir);
        for (int i = 0; i < r.linhas(); ++i) {
          tradutor_.registrar(t.nome, r.texto(i, 0), std::stoll(r.texto(i, 1)));
          proprias_.insert(r.texto(i, 2));
          carimbos_[r.texto(i, 0)] = do_servidor(*alterado, r.valor(i, 3));
        }
      }
      if (!atu.empty()) {
        carregar(atu);
        auto r = srv_.executar(sql_atualizar);
        for (int i = 0; i < r.linhas(); ++i) {
          proprias_.insert(r.texto(i, 1));
          carimbos_[r.texto(i, 0)] = do_servidor(*alterado, r.valor(i, 2));
        }
      }
    };
    srv_.executar("SAVEPOINT lote");
    try {
      rodar(inserir, atualizar);
      srv_.executar("RELEASE SAVEPOINT lote");
      aceitas.insert(aceitas.end(), inserir.begin(), inserir.end());
      aceitas.insert(aceitas.end(), atualizar.begin(), atualizar.end());
      enviados_ += static_cast<int64_t>(inserir.size() + atualizar.size());
      return;
    } catch (const FalhaServidor&) {
      if (!srv_.conectado()) throw;
      srv_.executar("ROLLBACK TO SAVEPOINT lote");
      srv_.executar("RELEASE SAVEPOINT lote");
    }
    auto uma = [&](size_t i, bool e_insercao) {
      srv_.executar("SAVEPOINT linha");
      try {
        rodar(e_insercao ? std::vector<size_t>{i} : std::vector<size_t>{},
              e_insercao ? std::vector<size_t>{} : std::vector<size_t>{i});
        srv_.executar("RELEASE SAVEPOINT linha");
        aceitas.push_back(i);
        ++enviados_;
      } catch (const FalhaServidor& e) {
        if (!srv_.conectado()) throw;
        srv_.executar("ROLLBACK TO SAVEPOINT linha");
        srv_.executar("RELEASE SAVEPOINT linha");
        recusas_.push_back({t.nome, texto_de(saida[i][p.uuid]), e.what()});
      }
    };
    for (size_t i : inserir) uma(i, true);
    for (size_t i : atualizar) uma(i, false);
  }

  void aplicar_marcas() {
    size_t adotados = 0;
    for (const Marca& m : marcas_)
      if (!m.uuid_adotado.empty()) {
        s_.executar("UPDATE " + ident(m.tabela) + " SET uuid = ? WHERE id = ?", {m.uuid_adotado, m.id});
        if (++adotados % LOTE_SINCRONIZACAO == 0) s_.commit();
      }
    // Em lotes de LOTE_SINCRONIZACAO por comando e por transação. Só a versão enviada sai da
    // fila: uma mudança que o ponto de venda fez no meio da rodada subiu a versão e continua
    // pendente (e o carimbo do servidor não a cobre).
    for (size_t i = 0; i < marcas_.size();) {
      const std::string& tabela = marcas_[i].tabela;
      nlohmann::json lote = nlohmann::json::array();
      for (; i < marcas_.size() && marcas_[i].tabela == tabela && lote.size() < LOTE_SINCRONIZACAO; ++i) {
        const Marca& m = marcas_[i];
        auto texto = [](const Valor& v) { return nulo(v) ? nlohmann::json(nullptr) : nlohmann::json(texto_de(v)); };
        lote.push_back({m.id, m.versao, texto(m.carimbo), texto(m.origem)});
      }
      const std::string t = ident(tabela);
      s_.executar("UPDATE " + t + " SET pendente_sincronizacao = 0, alterado_em = COALESCE(m.c, " + t +
                      ".alterado_em), dispositivo_origem = COALESCE(m.o, " + t + ".dispositivo_origem) FROM "
                      "(SELECT json_extract(value, '$[0]') AS i, json_extract(value, '$[1]') AS v, "
                      "json_extract(value, '$[2]') AS c, json_extract(value, '$[3]') AS o FROM json_each(?)) m "
                      "WHERE " + t + ".id = m.i AND " + t + ".row_version = m.v",
                  {lote.dump()});
      s_.commit();
    }
    s_.commit();
  }

  const Config& cfg_;
  int lote_;
  std::vector<Marca> marcas_;
  std::vector<Recusa> recusas_;
  std::set<std::string> temporarias_;
  std::set<std::string> proprias_;
  std::unordered_map<std::string, Valor> carimbos_;  // uuid -> alterado_em dado pelo servidor
  int64_t enviados_ = 0;
};

// ---------------------------------------------------------------- recebimento

class Recebimento : public Direcao {
 public:
  Recebimento(Sessao& s, Servidor& srv) : Direcao(s, srv, false) {}

  // `proprias`: as transações em que o envio desta rodada gravou. Uma linha cujo xmin é uma delas
  // ainda é a versão que este terminal mandou (qualquer mudança posterior no servidor cria outra
  // versão da linha, com outro xmin): a cópia local já tem esse conteúdo e não volta pela rede.
  int64_t receber(const std::optional<std::string>& cursor, const AoProgredirSincronizacao& progresso,
                  const std::set<std::string>& proprias = {}) {
    std::string xids;
    for (const std::string& x : proprias) xids += (xids.empty() ? "{" : ",") + x;
    if (!xids.empty()) xids += "}";
    srv_.executar("BEGIN");
    try {
      for (const std::string& n : tabelas_sincronizadas()) {
        const Tabela& t = modelos::tabela(n);
        std::string sql = "DECLARE entrada NO SCROLL CURSOR FOR SELECT " + lista_colunas(t) +
                          " FROM " + ident(n) + " WHERE true";
        std::vector<Parametro> ps;
        if (cursor) {
          ps.push_back(*cursor + "+00");
          sql += " AND alterado_em > $" + std::to_string(ps.size()) + "::timestamptz";
        }
        if (!xids.empty()) {
          ps.push_back(xids);
          sql += " AND NOT (xmin = ANY($" + std::to_string(ps.size()) + "::xid[]))";
        }
        srv_.executar(sql + " ORDER BY id", ps);
        // Em lotes: a tabela inteira do servidor nunca fica na memória de uma vez. A fase da tabela
        // é avisada mesmo sem nada a receber (as linhas que este terminal acabou de mandar não
        // voltam).
        bool avisada = false;
        for (;;) {
          auto r = srv_.executar("FETCH " + std::to_string(LOTE_SINCRONIZACAO) + " FROM entrada");
          if (r.linhas() == 0) break;
          std::vector<Linha> linhas(static_cast<size_t>(r.linhas()));
          for (int i = 0; i < r.linhas(); ++i)
            for (size_t ci = 0; ci < t.colunas.size(); ++ci)
              linhas[i].push_back(do_servidor(t.colunas[ci], r.valor(i, static_cast<int>(ci))));
          aplicar(t, linhas);
          if (progresso) progresso("recebimento", n, recebidos_);
          avisada = true;
        }
        if (progresso && !avisada) progresso("recebimento", n, recebidos_);
        srv_.executar("CLOSE entrada");
      }
      srv_.executar("COMMIT");
    } catch (...) {
      srv_.tentar("ROLLBACK");
      throw;
    }
    return recebidos_;
  }

 private:
  void aplicar(const Tabela& t, std::vector<Linha>& linhas) {
    const Posicoes p(t);
    tradutor_.preparar(t, linhas);
    std::vector<Linha> entrada;
    const int alterado = t.posicao("alterado_em");
    for (Linha& l : linhas) {
      if (!tradutor_.traduzir(t, l)) {
        // A linha pulada (a mãe ainda não chegou) tem de vir de novo na próxima rodada: o cursor
        // não pode passar dela, senão ela só voltaria quando alguém a mudasse no servidor.
        if (const auto* a = std::get_if<std::string>(&l[alterado]); a && (!pulada_ || *a < *pulada_))
          pulada_ = *a;
        continue;
      }
      l[p.pend] = int64_t{0};
      entrada.push_back(std::move(l));
    }
    std::vector<std::pair<size_t, std::string>> adotados;
    // Gêmeo local: a linha local adota o uuid do servidor e passa a ser a mesma.
    auto existentes = procurar_existentes(local_, t, entrada, p, adotados);
    const std::string colunas = colunas_gravadas(t);
    const std::string sets = atribuicoes(t, [](const std::string&) { return std::string("?"); }, true);
    const std::string sql_inserir = "INSERT INTO " + ident(t.nome) + " (" + colunas + ") VALUES (" +
                                    marcadores(t.colunas.size() - 1) + ")";
    // Só por cima de versão local que não seja mais nova (o ponto de venda pode ter mudado a
    // linha depois da consulta).
    const std::string sql_atualizar =
        "UPDATE " + ident(t.nome) + " SET " + sets + " WHERE id = ? AND row_version <= ?";
    for (auto& [i, u] : adotados)
      s_.executar("UPDATE " + ident(t.nome) + " SET uuid = ? WHERE id = ?",
                  {entrada[i][p.uuid], existentes[i]->id});
    for (size_t i = 0; i < entrada.size(); ++i) {
      std::vector<Valor> vs;
      for (size_t ci = 0; ci < t.colunas.size(); ++ci)
        if (!t.colunas[ci].chave_primaria) vs.push_back(entrada[i][ci]);
      const int64_t versao = versao_de(entrada[i], p);
      if (!existentes[i]) {
        s_.executar(sql_inserir, vs);
        tradutor_.registrar(t.nome, texto_de(entrada[i][p.uuid]), s_.ultimo_id());
        ++recebidos_;
      } else {
        tradutor_.registrar(t.nome, texto_de(entrada[i][p.uuid]), existentes[i]->id);
        if (existentes[i]->versao > versao) continue;  // a local é mais nova: fica
        vs.push_back(existentes[i]->id);
        vs.push_back(versao);
        if (s_.executar(sql_atualizar, vs) > 0 && versao > existentes[i]->versao) ++recebidos_;
      }
    }
    s_.commit();
  }

  int64_t recebidos_ = 0;

 public:
  // alterado_em (forma gravada) da linha pulada mais antiga, quando houve alguma.
  std::optional<std::string> pulada_;
};

void anotar_falha(Sessao& s, int64_t id, const std::string& mensagem) {
  try {
    s.rollback();
    s.executar("UPDATE configuracoes_sincronizacao SET ultimo_erro = ?, pendente_sincronizacao = 0 "
               "WHERE id = ?",
               {primeiros(mensagem, 400), id});
    s.commit();
  } catch (...) {
    try { s.rollback(); } catch (...) {}
  }
}

std::optional<Instante> relogio_do_servidor(Servidor& srv) {
  auto r = srv.executar("SELECT clock_timestamp()");
  return Instante::tentar_iso(r.texto(0, 0));
}

}  // namespace

Json testar_sincronizacao(Sessao& s) {
  Config c = conferir_configuracao(s);
  auto srv = conectar(c);
  try {
    auto v = srv->executar("SELECT version()");
    std::string versao = v.texto(0, 0);
    versao = versao.substr(0, versao.find(','));
    int64_t total = 0;
    for (const std::string& n : tabelas_sincronizadas())
      total += std::stoll(srv->executar("SELECT count(*) FROM " + ident(n)).texto(0, 0));
    Json r;
    r["servidor"] = c.conexao.host + ":" + std::to_string(c.conexao.porta) + "/" + c.conexao.banco;
    r["versao"] = versao;
    r["registros_no_servidor"] = total;
    r["mensagem"] = "Conexão estabelecida e esquema conferido.";
    return r;
  } catch (const FalhaServidor& e) {
    throw SincronizacaoError(traduzir_de(c, e.what()));
  }
}

Json sincronizar(Sessao& s, const AoProgredirSincronizacao& progresso, int lote) {
  Config c = conferir_configuracao(s);
  auto srv = conectar(c);  // falha aqui volta na hora, sem anotar
  try {
    Envio envio(s, *srv, c, lote > 0 ? lote : LOTE_SINCRONIZACAO);
    const int64_t enviados = envio.enviar(progresso);
    auto relogio = relogio_do_servidor(*srv);
    s.limpar();
    Recebimento rec(s, *srv);
    const int64_t recebidos = rec.receber(c.cursor, progresso, envio.proprias());
    s.limpar();
    // Linhas recusadas ficam pendentes; o motivo fica à vista no estado até uma rodada limpa.
    std::optional<std::string> nota;
    if (!envio.recusas().empty()) {
      const Recusa& r = envio.recusas().front();
      nota = primeiros(std::to_string(envio.recusas().size()) +
                           " linha(s) recusada(s) pelo servidor; continuam pendentes. " + r.tabela +
                           " " + r.uuid + ": " + traduzir_de(c, r.motivo),
                       400);
    }
    std::optional<std::string> marca;
    if (relogio) marca = relogio->mais_segundos(-MARGEM_MARCA_SEGUNDOS).armazenado();
    if (marca && rec.pulada_) {
      auto antes = Instante::de_iso(*rec.pulada_).mais_micros(-1).armazenado();
      if (antes < *marca) marca = antes;
    }
    Valor cursor = marca ? Valor(*marca) : Valor(Nulo{});
    s.executar("UPDATE configuracoes_sincronizacao SET ultima_sincronizacao = COALESCE(?, "
               "ultima_sincronizacao), ultimo_erro = ?, enviados = ?, recebidos = ?, "
               "pendente_sincronizacao = 0 WHERE id = ?",
               {cursor, nota ? Valor(*nota) : Valor(Nulo{}), enviados, recebidos, c.id});
    s.commit();
    s.limpar();
    Json r;
    r["enviados"] = enviados;
    r["recebidos"] = recebidos;
    r["restam_pendentes"] = pendentes_sincronizacao(s);
    r["momento"] = (relogio ? relogio->com_zona(true) : agora_utc()).iso();
    return r;
  } catch (const SincronizacaoError& e) {
    anotar_falha(s, c.id, e.what());
    throw;
  } catch (const std::runtime_error& e) {
    const std::string m = traduzir_de(c, e.what());
    anotar_falha(s, c.id, m);
    throw SincronizacaoError(m);
  }
}

}  // namespace quelta::sistema
