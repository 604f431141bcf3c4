// Sessão (unidade de trabalho) e o motor de consultas sobre o catálogo.
//
// Estado privado: `mapa` é o mapa de identidade (tabela -> id -> linha); `novos` as linhas a
// inserir, na ordem em que entraram; `sujos` as linhas carregadas que receberam um valor
// diferente do gravado (cada uma uma vez, marcada por DadosRegistro::marcado_sujo); `excluidos`
// as linhas a apagar. O flush grava nessa ordem: inserções, alterações, exclusões.
#include "core/database/sessao.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <unordered_map>

#include "core/comum/erros.hpp"
#include "core/comum/texto.hpp"
#include "core/comum/uuid.hpp"
#include "core/database/conexao.hpp"
#include "core/database/detalhe.hpp"
#include "core/database/esquema.hpp"

namespace quelta::database {

using detail::DadosRegistro;
using modelos::Coluna;
using modelos::PadraoCalculado;
using modelos::Tabela;

struct Sessao::Estado {
  std::shared_ptr<Pool> pool;
  std::unique_ptr<Conexao> con;
  std::unordered_map<const Tabela*, std::unordered_map<int64_t, std::shared_ptr<DadosRegistro>>> mapa;
  std::vector<std::shared_ptr<DadosRegistro>> novos;
  std::vector<std::shared_ptr<DadosRegistro>> sujos;
  std::vector<std::shared_ptr<DadosRegistro>> excluidos;
  std::string sql;  // área de montagem reaproveitada

  void soltar_todos() {
    auto soltar = [](const std::shared_ptr<DadosRegistro>& d) {
      d->sujos = nullptr;
      d->marcado_sujo = false;
      d->a_excluir = false;
    };
    for (auto& [t, linhas] : mapa)
      for (auto& [id, d] : linhas) soltar(d);
    for (auto& d : novos) soltar(d);
    for (auto& d : sujos) soltar(d);
    for (auto& d : excluidos) soltar(d);
    mapa.clear();
    novos.clear();
    sujos.clear();
    excluidos.clear();
  }

  ~Estado() {
    soltar_todos();
    if (con && pool) pool->devolver(std::move(con));  // devolver desfaz transação aberta
  }
};

namespace {

void passo_sem_linhas(Conexao& c, sqlite3_stmt* st, std::string_view contexto) {
  int rc = sqlite3_step(st);
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
    sqlite3_reset(st);
    c.falhar(rc, contexto);
  }
  sqlite3_reset(st);
}

// Lista "SELECT a, b, ... FROM t".
std::string select_da_tabela(const Tabela& t) {
  std::string s = "SELECT ";
  for (size_t i = 0; i < t.colunas.size(); ++i) {
    if (i) s += ", ";
    s += t.colunas[i].nome;
  }
  s += " FROM ";
  s += t.nome;
  return s;
}

Valor padrao_na_insercao(const Coluna& c, const Instante& agora) {
  switch (c.calculado) {
    case PadraoCalculado::Agora: return Valor(agora);
    case PadraoCalculado::NovoUuid: return Valor(novo_uuid());
    case PadraoCalculado::Hoje: return Valor(agora.data());
    case PadraoCalculado::Nenhum: break;
  }
  return c.padrao;
}

bool operador_valido(std::string_view op) {
  static const char* ops[] = {"=", "<>", "!=", "<", "<=", ">", ">="};
  for (const char* o : ops)
    if (op == o) return true;
  return false;
}

}  // namespace

int ResultadoSql::posicao(std::string_view nome) const {
  for (size_t i = 0; i < colunas.size(); ++i)
    if (colunas[i] == nome) return static_cast<int>(i);
  return -1;
}

// ---------------------------------------------------------------------------------- Consulta

Consulta& Consulta::onde(std::string_view coluna, std::string_view operador, Valor valor) {
  const Coluna& c = t_->colunas[static_cast<size_t>(t_->posicao_obrigatoria(coluna))];
  if (!operador_valido(operador)) throw ErroInterno("Operador SQL não aceito: " + std::string(operador));
  if (nulo(valor)) {
    if (operador == "=") return onde_nulo(coluna);
    if (operador == "<>" || operador == "!=") return onde_nao_nulo(coluna);
    throw ErroInterno("Comparação de ordem com nulo em " + c.nome);
  }
  condicoes_.push_back(c.nome + " " + std::string(operador) + " ?");
  parametros_.push_back(std::move(valor));
  return *this;
}

Consulta& Consulta::onde_nulo(std::string_view coluna) {
  condicoes_.push_back(t_->colunas[static_cast<size_t>(t_->posicao_obrigatoria(coluna))].nome + " IS NULL");
  return *this;
}

Consulta& Consulta::onde_nao_nulo(std::string_view coluna) {
  condicoes_.push_back(t_->colunas[static_cast<size_t>(t_->posicao_obrigatoria(coluna))].nome +
                       " IS NOT NULL");
  return *this;
}

Consulta& Consulta::onde_em(std::string_view coluna, const std::vector<Valor>& valores) {
  const Coluna& c = t_->colunas[static_cast<size_t>(t_->posicao_obrigatoria(coluna))];
  if (valores.empty()) {
    condicoes_.push_back("0");
    return *this;
  }
  std::string s = c.nome + " IN (";
  for (size_t i = 0; i < valores.size(); ++i) {
    s += i ? ", ?" : "?";
    parametros_.push_back(valores[i]);
  }
  s += ")";
  condicoes_.push_back(std::move(s));
  return *this;
}

Consulta& Consulta::contem(const std::vector<std::string>& colunas, std::string_view termo) {
  std::string t = texto::aparar(termo);
  if (t.empty() || colunas.empty()) return *this;
  std::string dobrado = texto::chave_busca(t);
  // instr não tem curingas: % e _ digitados valem como eles mesmos.
  std::string s = "(";
  for (size_t i = 0; i < colunas.size(); ++i) {
    const Coluna& c = t_->colunas[static_cast<size_t>(t_->posicao_obrigatoria(colunas[i]))];
    if (i) s += " OR ";
    s += "instr(chave_busca(" + c.nome + "), ?) > 0";
    parametros_.push_back(Valor(dobrado));
  }
  s += ")";
  condicoes_.push_back(std::move(s));
  return *this;
}

Consulta& Consulta::onde_sql(std::string trecho, std::vector<Valor> parametros) {
  condicoes_.push_back("(" + std::move(trecho) + ")");
  for (auto& v : parametros) parametros_.push_back(std::move(v));
  return *this;
}

Consulta& Consulta::ordenar(std::string_view coluna, bool decrescente) {
  const Coluna& c = t_->colunas[static_cast<size_t>(t_->posicao_obrigatoria(coluna))];
  // Texto ordena pela chave sem caixa e sem acentos ("Ângela" antes de "Zazid"); o próprio valor
  // desempata, para que a ordem seja sempre a mesma.
  const std::string dir = decrescente ? " DESC" : "";
  if (c.tipo == modelos::TipoColuna::Texto) ordem_.push_back("chave_busca(" + c.nome + ")" + dir);
  ordem_.push_back(c.nome + dir);
  return *this;
}

Consulta& Consulta::colunas(const std::vector<std::string>& nomes) {
  std::vector<bool> quer(t_->colunas.size(), false);
  quer[0] = true;  // id
  if (t_->entidade)
    for (const char* base : {"alterado_em", "pendente_sincronizacao", "row_version"})
      quer[static_cast<size_t>(t_->posicao_obrigatoria(base))] = true;
  for (const std::string& n : nomes) quer[static_cast<size_t>(t_->posicao_obrigatoria(n))] = true;
  colunas_.clear();
  for (size_t i = 0; i < quer.size(); ++i)
    if (quer[i]) colunas_.push_back(static_cast<int>(i));
  return *this;
}

Consulta& Consulta::limite(int64_t n) {
  limite_ = n;
  return *this;
}

Consulta& Consulta::deslocamento(int64_t n) {
  deslocamento_ = n;
  return *this;
}

Consulta& Consulta::recarregar() {
  recarregar_ = true;
  return *this;
}

std::string Consulta::sql_onde() const {
  std::string s;
  for (size_t i = 0; i < condicoes_.size(); ++i) {
    s += i ? " AND " : " WHERE ";
    s += condicoes_[i];
  }
  return s;
}

std::vector<Registro> Consulta::todos() {
  s_->flush();
  std::string sql;
  if (colunas_.empty()) {
    sql = select_da_tabela(*t_);
  } else {
    sql = "SELECT ";
    for (size_t i = 0; i < colunas_.size(); ++i)
      sql += (i ? ", " : "") + t_->colunas[static_cast<size_t>(colunas_[i])].nome;
    sql += " FROM " + t_->nome;
  }
  sql += sql_onde();
  if (!ordem_.empty()) {
    sql += " ORDER BY ";
    for (size_t i = 0; i < ordem_.size(); ++i) sql += (i ? ", " : "") + ordem_[i];
  }
  std::vector<Valor> params = parametros_;
  if (limite_ >= 0 || deslocamento_ > 0) {
    sql += " LIMIT ? OFFSET ?";
    params.emplace_back(limite_);
    params.emplace_back(deslocamento_);
  }
  Conexao& c = s_->conexao();
  sqlite3_stmt* st = c.preparar(sql);
  for (size_t i = 0; i < params.size(); ++i) detail::ligar(st, static_cast<int>(i + 1), params[i]);
  std::vector<Registro> saida;
  const size_t n = t_->colunas.size();
  int rc;
  try {
    std::shared_ptr<const std::vector<int>> indice;
    if (!colunas_.empty()) {
      auto ix = std::make_shared<std::vector<int>>(n, -1);
      for (size_t k = 0; k < colunas_.size(); ++k) (*ix)[static_cast<size_t>(colunas_[k])] = static_cast<int>(k);
      indice = std::move(ix);
    }
    // A linha vem na forma crua (detalhe.hpp: cada Valor é montado quando a coluna é lida).
    const int* posicoes = colunas_.empty() ? nullptr : colunas_.data();
    const size_t lidas = colunas_.empty() ? n : colunas_.size();
    std::string area_textos;
    Sessao::Estado& e = *s_->e_;
    auto& linhas = e.mapa[t_];
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      auto d = std::make_shared<DadosRegistro>();
      d->tabela = t_;
      d->indice = indice;
      detail::ler_linha(st, *t_, posicoes, lidas, *d, area_textos);
      // O id é sempre a primeira coluna lida.
      const detail::Bruto& b0 = d->brutos[0];
      const int64_t id = b0.tipo == detail::Bruto::Inteiro ? b0.i : std::get<int64_t>(d->gravado(0));
      auto it = linhas.find(id);
      // Recarregar: a mesma linha da sessão (quem a guarda vê os valores novos) com o que acabou
      // de ser lido. O flush do começo já gravou as mudanças dela, então `alterados` está vazio
      // e nada do que a sessão mudou se perde.
      // Leitura de só algumas colunas recarrega só essas (as outras continuam como estavam).
      if (it != linhas.end() && recarregar_ && it->second->alterados.empty()) {
        DadosRegistro& velha = *it->second;
        if (d->indice) {
          for (size_t i = 0; i < n; ++i)
            if (d->carregada(static_cast<int>(i))) velha.gravar(static_cast<int>(i), d->gravado(static_cast<int>(i)));
        } else {
          velha.carregados = std::move(d->carregados);
          velha.brutos = std::move(d->brutos);
          velha.textos = std::move(d->textos);
          velha.blocos = std::move(d->blocos);
          velha.indice = nullptr;
        }
        saida.emplace_back(it->second);
        continue;
      }
      // Mapa de identidade: a linha já carregada vence (guarda as mudanças ainda não gravadas);
      // só completa as colunas que uma leitura parcial anterior deixou de fora.
      if (it != linhas.end()) {
        DadosRegistro& velha = *it->second;
        for (size_t i = 0; i < n && velha.indice; ++i) {
          const int p = static_cast<int>(i);
          if (!velha.carregada(p) && d->carregada(p)) velha.gravar(p, d->gravado(p));
        }
        saida.emplace_back(it->second);
        continue;
      }
      d->id = id;
      d->novo = false;
      d->sujos = &e.sujos;
      linhas.emplace(id, d);
      saida.emplace_back(std::move(d));
    }
  } catch (...) {
    sqlite3_reset(st);
    throw;
  }
  sqlite3_reset(st);
  if (rc != SQLITE_DONE) c.falhar(rc, sql);
  return saida;
}

std::optional<Registro> Consulta::primeiro() {
  Consulta c = *this;
  c.limite_ = 1;
  auto v = c.todos();
  if (v.empty()) return std::nullopt;
  return v.front();
}

int64_t Consulta::contar() {
  s_->flush();
  std::string sql = "SELECT count(*) FROM " + t_->nome + sql_onde();
  auto r = s_->consultar(sql, parametros_);
  return std::get<int64_t>(r.linhas.at(0).at(0));
}

bool Consulta::existe() {
  std::string sql = "SELECT 1 FROM " + t_->nome + sql_onde() + " LIMIT 1";
  return !s_->consultar(sql, parametros_).linhas.empty();
}

// ------------------------------------------------------------------------------------ Sessao

Sessao::Sessao(std::shared_ptr<Pool> pool) : e_(std::make_unique<Estado>()) {
  if (!pool) throw ErroInterno("Sessão sem banco de dados.");
  e_->con = pool->tomar();
  e_->pool = std::move(pool);
}

Sessao::Sessao(Sessao&&) noexcept = default;
Sessao& Sessao::operator=(Sessao&&) noexcept = default;
Sessao::~Sessao() = default;

Conexao& Sessao::conexao() {
  if (!e_ || !e_->con) throw ErroInterno("Sessão já encerrada.");
  return *e_->con;
}

Registro Sessao::acompanhar_linha(const Tabela& t, std::vector<Valor>&& valores,
                                  const std::shared_ptr<const std::vector<int>>& indice) {
  int64_t id = std::get<int64_t>(valores.at(0));
  auto& linhas = e_->mapa[&t];
  auto it = linhas.find(id);
  // Mapa de identidade: a linha já carregada vence (guarda as mudanças ainda não gravadas); só
  // completa as colunas que uma leitura parcial anterior deixou de fora.
  if (it != linhas.end()) {
    DadosRegistro& d = *it->second;
    if (d.indice) {
      for (size_t i = 0; i < t.colunas.size() && d.indice; ++i) {
        const int p = static_cast<int>(i);
        const int lugar = indice ? (*indice)[i] : p;
        if (!d.carregada(p) && lugar >= 0) d.gravar(p, std::move(valores[static_cast<size_t>(lugar)]));
      }
    }
    return Registro(it->second);
  }
  auto d = std::make_shared<DadosRegistro>();
  d->tabela = &t;
  d->indice = indice;
  d->carregados = std::move(valores);
  d->id = id;
  d->novo = false;
  d->sujos = &e_->sujos;
  linhas.emplace(id, d);
  return Registro(std::move(d));
}

std::optional<Registro> Sessao::obter(std::string_view tabela, int64_t id) {
  const Tabela& t = modelos::tabela(tabela);
  auto m = e_->mapa.find(&t);
  if (m != e_->mapa.end()) {
    auto it = m->second.find(id);
    if (it != m->second.end()) {
      // Marcada para exclusão nesta sessão: para ela a linha já não existe.
      if (it->second->a_excluir) return std::nullopt;
      return Registro(it->second);
    }
  }
  return consulta(tabela).onde("id", "=", Valor(id)).primeiro();
}

Consulta Sessao::consulta(std::string_view tabela) { return Consulta(*this, modelos::tabela(tabela)); }

Registro Sessao::novo(std::string_view tabela) {
  Registro r = Registro::criar(tabela);
  adicionar(r);
  return r;
}

void Sessao::adicionar(const Registro& r) {
  const auto& d = r.dados();
  if (d->sujos == &e_->sujos) return;  // já é desta sessão
  if (d->novo) {
    // Linha nova de outra sessão ou solta: entra na fila (uma linha desta sessão já saiu acima).
    e_->novos.push_back(d);
    d->sujos = &e_->sujos;
    return;
  }
  // Linha carregada por outra sessão: passa a ser acompanhada por esta, com as mudanças que tem.
  auto& linhas = e_->mapa[d->tabela];
  linhas[d->id] = d;
  d->sujos = &e_->sujos;
  d->marcado_sujo = false;
  if (!d->alterados.empty()) {
    d->marcado_sujo = true;
    e_->sujos.push_back(d);
  }
}

void Sessao::excluir(const Registro& r) {
  const auto& d = r.dados();
  if (d->novo) {
    auto it = std::find(e_->novos.begin(), e_->novos.end(), d);
    if (it != e_->novos.end()) e_->novos.erase(it);
    d->sujos = nullptr;
    return;
  }
  adicionar(r);
  if (!d->a_excluir) {
    d->a_excluir = true;
    e_->excluidos.push_back(d);
  }
}

void Sessao::iniciar_escrita() {
  Conexao& c = conexao();
  if (!c.em_transacao()) c.exec("BEGIN IMMEDIATE");
}

bool Sessao::em_transacao() const { return e_ && e_->con && e_->con->em_transacao(); }

void Sessao::flush() {
  Estado& e = *e_;
  if (e.novos.empty() && e.sujos.empty() && e.excluidos.empty()) return;
  Conexao& c = conexao();
  const Instante agora = agora_utc();
  const std::string agora_gravado = agora.armazenado();

  // Inserções. Valor nulo deixa valer o padrão da coluna: o do catálogo é aplicado aqui; sem
  // padrão, a coluna fica fora do INSERT.
  std::vector<std::shared_ptr<DadosRegistro>> novos;
  novos.swap(e.novos);
  for (size_t k = 0; k < novos.size(); ++k) {
    DadosRegistro& d = *novos[k];
    const Tabela& t = *d.tabela;
    std::vector<Valor> valores(t.colunas.size());
    for (auto& [p, v] : d.alterados) valores[static_cast<size_t>(p)] = v;
    try {
      // Id de linha apagada não volta (a linha nova herdaria o histórico dela): proximo_id, lido
      // dentro da transação que insere.
      iniciar_escrita();
      if (nulo(valores[0]))
        if (std::optional<int64_t> id = proximo_id(c, t)) valores[0] = Valor(*id);
      std::string& sql = e.sql;
      sql = "INSERT INTO " + t.nome + " (";
      std::string marcas;
      std::vector<int> usadas;
      for (size_t i = 0; i < t.colunas.size(); ++i) {
        const Coluna& col = t.colunas[i];
        if (nulo(valores[i]) && !col.chave_primaria) valores[i] = padrao_na_insercao(col, agora);
        if (nulo(valores[i])) continue;
        if (!usadas.empty()) { sql += ", "; marcas += ", "; }
        sql += col.nome;
        marcas += "?";
        usadas.push_back(static_cast<int>(i));
      }
      if (usadas.empty()) sql = "INSERT INTO " + t.nome + " DEFAULT VALUES";
      else sql += ") VALUES (" + marcas + ")";
      sqlite3_stmt* st = c.preparar(sql);
      for (size_t j = 0; j < usadas.size(); ++j)
        detail::ligar(st, static_cast<int>(j + 1), valores[static_cast<size_t>(usadas[j])]);
      passo_sem_linhas(c, st, sql);
    } catch (...) {
      // O que não foi gravado volta à fila (a sessão deve então ser desfeita).
      e.novos.insert(e.novos.begin(), novos.begin() + static_cast<long>(k), novos.end());
      throw;
    }
    if (nulo(valores[0])) valores[0] = Valor(static_cast<int64_t>(sqlite3_last_insert_rowid(c.bruta())));
    d.id = std::get<int64_t>(valores[0]);
    d.carregados = std::move(valores);
    d.alterados.clear();
    d.novo = false;
    e.mapa[&t][d.id] = novos[k];
  }

  // Alterações, com o carimbo de sincronização. Este é o único lugar que carimba.
  std::vector<std::shared_ptr<DadosRegistro>> sujos;
  sujos.swap(e.sujos);
  const Tabela* ultima_tabela = nullptr;
  bool ultima_carimbada = false;
  std::vector<int> ultimas_colunas;
  sqlite3_stmt* ultimo = nullptr;
  const Tabela* tabela_carimbo = nullptr;  // posições dos campos de carimbo, por tabela
  int pend = -1, alt = -1, ver = -1;
  for (size_t k = 0; k < sujos.size(); ++k) {
    DadosRegistro& d = *sujos[k];
    d.marcado_sujo = false;
    if (d.alterados.empty()) continue;  // mudanças desfeitas: nada a gravar
    const Tabela& t = *d.tabela;
    int carimbo = -1;  // posição de alterado_em quando carimbado (ligado já formatado)
    if (t.entidade) {
      if (&t != tabela_carimbo) {
        tabela_carimbo = &t;
        pend = t.posicao("pendente_sincronizacao");
        alt = t.posicao("alterado_em");
        ver = t.posicao("row_version");
      }
      // A bandeira de pendência indo para false nesta gravação é a marca de "sincronizado":
      // sem carimbo. Ela só está em `alterados` quando difere do gravado (Registro::definir
      // descarta o valor que a coluna já tem), então false aqui veio sempre de outro valor; dar
      // false a uma bandeira já false não chega até aqui e o carimbo vale como em toda mudança.
      bool sincronizado = false;
      for (auto& [p, v] : d.alterados)
        if (p == pend) {
          const bool* agora_b = std::get_if<bool>(&v);
          sincronizado = agora_b && !*agora_b;
        }
      if (!sincronizado) {
        const Valor& vv = d.atual(ver);
        int64_t versao = std::holds_alternative<int64_t>(vv) ? std::get<int64_t>(vv) : 0;
        auto por = [&d](int p) -> Valor& {
          for (auto& a : d.alterados)
            if (a.first == p) return a.second;
          return d.alterados.emplace_back(p, Nulo{}).second;
        };
        por(alt).emplace<Instante>(agora);
        por(pend).emplace<bool>(true);
        por(ver).emplace<int64_t>(versao + 1);
        carimbo = alt;
      }
    }
    // A versão carimbada soma um à que está no arquivo, não à que a sessão leu: o outro
    // programa pode ter gravado e carimbado a linha depois da leitura, e as duas mudanças
    // teriam a mesma versão (a sincronização decide conflitos por ela). Na linha da sessão
    // fica a lida mais um, como os demais valores lidos (ler de volta com RETURNING custava
    // um terço do tempo de um UPDATE em massa).
    const bool carimbada = carimbo >= 0;
    // Mudanças em massa costumam repetir a mesma tabela e as mesmas colunas: reaproveita o
    // comando da linha anterior sem remontar o texto nem procurá-lo no cache.
    bool mesmo = &t == ultima_tabela && carimbada == ultima_carimbada &&
                 d.alterados.size() == ultimas_colunas.size();
    for (size_t j = 0; mesmo && j < d.alterados.size(); ++j) mesmo = d.alterados[j].first == ultimas_colunas[j];
    std::string& sql = e.sql;
    if (!mesmo) {
      sql = "UPDATE " + t.nome + " SET ";
      ultimas_colunas.clear();
      for (size_t j = 0; j < d.alterados.size(); ++j) {
        if (j) sql += ", ";
        const std::string& nome = t.colunas[static_cast<size_t>(d.alterados[j].first)].nome;
        sql += nome;
        sql += carimbada && d.alterados[j].first == ver ? " = COALESCE(" + nome + ", 0) + 1" : " = ?";
        ultimas_colunas.push_back(d.alterados[j].first);
      }
      sql += " WHERE id = ?";
    }
    try {
      iniciar_escrita();
      sqlite3_stmt* st = mesmo ? ultimo : c.preparar(sql);
      ultimo = st;
      ultima_tabela = &t;
      ultima_carimbada = carimbada;
      int j = 1;
      for (auto& a : d.alterados) {
        if (carimbada && a.first == ver) continue;  // somada no próprio comando
        if (a.first == carimbo)
          sqlite3_bind_text(st, j++, agora_gravado.data(), static_cast<int>(agora_gravado.size()), SQLITE_STATIC);
        else
          detail::ligar(st, j++, a.second);
      }
      sqlite3_bind_int64(st, j, d.id);
      passo_sem_linhas(c, st, sql);
    } catch (...) {
      for (size_t r = k; r < sujos.size(); ++r) {
        sujos[r]->marcado_sujo = true;
        e.sujos.push_back(sujos[r]);
      }
      throw;
    }
    d.consolidar();
  }

  // Exclusões: nada é carimbado nem guardado.
  std::vector<std::shared_ptr<DadosRegistro>> excluidos;
  excluidos.swap(e.excluidos);
  for (size_t k = 0; k < excluidos.size(); ++k) {
    DadosRegistro& d = *excluidos[k];
    const Tabela& t = *d.tabela;
    try {
      iniciar_escrita();
      sqlite3_stmt* st = c.preparar("DELETE FROM " + t.nome + " WHERE id = ?");
      sqlite3_bind_int64(st, 1, d.id);
      passo_sem_linhas(c, st, "DELETE FROM " + t.nome);
    } catch (...) {
      e.excluidos.insert(e.excluidos.end(), excluidos.begin() + static_cast<long>(k), excluidos.end());
      throw;
    }
    auto m = e.mapa.find(&t);
    if (m != e.mapa.end()) m->second.erase(d.id);
    d.sujos = nullptr;
    d.a_excluir = false;
  }
}

void Sessao::commit() {
  flush();
  Conexao& c = conexao();
  if (c.em_transacao()) c.exec("COMMIT");
}

void Sessao::rollback() {
  Conexao& c = conexao();
  if (c.em_transacao()) c.exec("ROLLBACK");
  e_->soltar_todos();
}

void Sessao::limpar() {
  flush();
  e_->soltar_todos();
}

namespace {
void ligar_todos(sqlite3_stmt* st, const std::vector<Valor>& ps) {
  int n = sqlite3_bind_parameter_count(st);
  if (n != static_cast<int>(ps.size()))
    throw ErroInterno("SQL com " + std::to_string(n) + " parâmetros recebeu " + std::to_string(ps.size()));
  for (size_t i = 0; i < ps.size(); ++i) detail::ligar(st, static_cast<int>(i + 1), ps[i]);
}

// PRAGMA e VACUUM não são escrita de dados (e wal_checkpoint e VACUUM nem rodam dentro de
// transação): não abrem a transação de escrita.
bool comando_de_manutencao(std::string_view sql) {
  size_t i = 0;
  while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
  auto comeca = [&](std::string_view p) {
    if (sql.size() - i < p.size()) return false;
    for (size_t k = 0; k < p.size(); ++k)
      if (std::toupper(static_cast<unsigned char>(sql[i + k])) != p[k]) return false;
    return true;
  };
  return comeca("PRAGMA") || comeca("VACUUM");
}

}  // namespace

int64_t Sessao::executar(std::string_view sql, const std::vector<Valor>& parametros) {
  flush();
  Conexao& c = conexao();
  sqlite3_stmt* st = c.preparar(sql);
  if (!sqlite3_stmt_readonly(st) && !comando_de_manutencao(sql)) iniciar_escrita();
  ligar_todos(st, parametros);
  passo_sem_linhas(c, st, sql);
  return sqlite3_changes64(c.bruta());
}

ResultadoSql Sessao::consultar(std::string_view sql, const std::vector<Valor>& parametros) {
  flush();
  Conexao& c = conexao();
  sqlite3_stmt* st = c.preparar(sql);
  if (!sqlite3_stmt_readonly(st) && !comando_de_manutencao(sql)) iniciar_escrita();
  ligar_todos(st, parametros);
  ResultadoSql r;
  int n = sqlite3_column_count(st);
  for (int i = 0; i < n; ++i) r.colunas.emplace_back(sqlite3_column_name(st, i));
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    std::vector<Valor> linha;
    linha.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) linha.push_back(detail::ler_livre(st, i));
    r.linhas.push_back(std::move(linha));
  }
  sqlite3_reset(st);
  if (rc != SQLITE_DONE) c.falhar(rc, sql);
  return r;
}

void Sessao::percorrer(std::string_view sql, const std::vector<Valor>& parametros,
                       const std::function<void(const LinhaLida&)>& linha) {
  flush();
  Conexao& c = conexao();
  sqlite3_stmt* st = c.preparar(sql);
  if (!sqlite3_stmt_readonly(st)) throw ErroInterno("percorrer só lê: " + std::string(sql));
  ligar_todos(st, parametros);
  const LinhaLida l(st);
  int rc;
  try {
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) linha(l);
  } catch (...) {
    sqlite3_reset(st);
    throw;
  }
  sqlite3_reset(st);
  if (rc != SQLITE_DONE) c.falhar(rc, sql);
}

bool LinhaLida::nula(int i) const { return sqlite3_column_type(st_, i) == SQLITE_NULL; }

int64_t LinhaLida::inteiro(int i) const { return sqlite3_column_int64(st_, i); }

std::string_view LinhaLida::texto(int i) const {
  const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st_, i));
  return t ? std::string_view(t, static_cast<size_t>(sqlite3_column_bytes(st_, i))) : std::string_view();
}

Valor LinhaLida::valor(int i) const { return detail::ler_livre(st_, i); }

int64_t Sessao::ultimo_id() const { return sqlite3_last_insert_rowid(e_->con->bruta()); }

}  // namespace quelta::database
