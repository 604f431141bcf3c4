// Registro e a conversão de valores de e para o SQLite.
#include "core/database/registro.hpp"

#include <sqlite3.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "core/comum/erros.hpp"
#include "core/database/detalhe.hpp"

namespace quelta::database {

using modelos::Coluna;
using modelos::TipoColuna;

namespace {

std::string nome_col(const modelos::Tabela& t, const Coluna& c) { return t.nome + "." + c.nome; }

[[noreturn]] void tipo_errado(const modelos::Tabela& t, const Coluna& c, const char* pedido) {
  throw ErroInterno("Tipo errado para " + nome_col(t, c) + ": " + pedido);
}

// Converte o valor dado ao tipo da coluna ou lança.
Valor normalizar(const modelos::Tabela& t, const Coluna& c, Valor v) {
  if (nulo(v)) return v;
  switch (c.tipo) {
    case TipoColuna::Texto:
      if (std::holds_alternative<std::string>(v)) return v;
      break;
    case TipoColuna::Inteiro:
      if (std::holds_alternative<int64_t>(v)) return v;
      if (auto* d = std::get_if<Decimal>(&v)) {
        if (d->quantizar(0) == *d) return Valor(d->para_inteiro());
        throw ValorInvalidoError("O campo " + c.nome + " aceita apenas números inteiros.");
      }
      break;
    case TipoColuna::Booleano:
      if (std::holds_alternative<bool>(v)) return v;
      if (auto* i = std::get_if<int64_t>(&v); i && (*i == 0 || *i == 1)) return Valor(*i == 1);
      break;
    case TipoColuna::Decimal: {
      Decimal d;
      if (auto* p = std::get_if<Decimal>(&v)) d = *p;
      else if (auto* i = std::get_if<int64_t>(&v)) d = Decimal::de_inteiro(*i);
      else break;
      if (!d.cabe_em(c.precisao, c.escala))
        throw ValorInvalidoError("O valor " + d.texto() + " não cabe no campo " + c.nome + ".");
      return Valor(d.quantizar(c.escala));
    }
    case TipoColuna::Data:
      if (std::holds_alternative<Data>(v)) return v;
      break;
    case TipoColuna::Instante:
      if (std::holds_alternative<Instante>(v)) return v;
      break;
  }
  tipo_errado(t, c, "valor de outro tipo");
}

}  // namespace

Registro Registro::criar(const modelos::Tabela& tabela) {
  auto d = std::make_shared<detail::DadosRegistro>();
  d->tabela = &tabela;
  d->carregados.resize(tabela.colunas.size());
  return Registro(std::move(d));
}

Registro Registro::criar(std::string_view tabela) { return criar(modelos::tabela(tabela)); }

const modelos::Tabela& Registro::tabela() const { return *d_->tabela; }
int64_t Registro::id() const { return d_->id; }
bool Registro::novo() const { return d_->novo; }

const Valor& Registro::valor(int posicao) const {
  if (posicao < 0 || static_cast<size_t>(posicao) >= d_->carregados.size())
    throw ErroInterno("Posição de coluna inválida em " + d_->tabela->nome);
  return d_->atual(posicao);
}

const Valor& Registro::valor(std::string_view coluna) const {
  return d_->atual(d_->tabela->posicao_obrigatoria(coluna));
}

const Valor& Registro::carregado(std::string_view coluna) const {
  return d_->carregados[static_cast<size_t>(d_->tabela->posicao_obrigatoria(coluna))];
}

bool Registro::nulo(std::string_view coluna) const { return quelta::nulo(valor(coluna)); }

namespace {
template <class T>
const T* pegar(const Registro& r, std::string_view coluna, TipoColuna tipo, const char* nome) {
  int p = r.tabela().posicao_obrigatoria(coluna);
  const Coluna& c = r.tabela().colunas[static_cast<size_t>(p)];
  if (c.tipo != tipo) tipo_errado(r.tabela(), c, nome);
  const Valor& v = r.valor(p);
  return std::get_if<T>(&v);
}
}  // namespace

std::string Registro::texto(std::string_view coluna) const {
  auto* s = pegar<std::string>(*this, coluna, TipoColuna::Texto, "texto");
  return s ? *s : std::string();
}
std::optional<std::string> Registro::texto_ou_nulo(std::string_view coluna) const {
  auto* s = pegar<std::string>(*this, coluna, TipoColuna::Texto, "texto");
  return s ? std::optional<std::string>(*s) : std::nullopt;
}
int64_t Registro::inteiro(std::string_view coluna) const {
  auto* i = pegar<int64_t>(*this, coluna, TipoColuna::Inteiro, "inteiro");
  return i ? *i : 0;
}
std::optional<int64_t> Registro::inteiro_ou_nulo(std::string_view coluna) const {
  auto* i = pegar<int64_t>(*this, coluna, TipoColuna::Inteiro, "inteiro");
  return i ? std::optional<int64_t>(*i) : std::nullopt;
}
bool Registro::booleano(std::string_view coluna) const {
  auto* b = pegar<bool>(*this, coluna, TipoColuna::Booleano, "booleano");
  return b ? *b : false;
}
Decimal Registro::decimal(std::string_view coluna) const {
  auto* d = pegar<Decimal>(*this, coluna, TipoColuna::Decimal, "decimal");
  if (d) return *d;
  const Coluna* c = tabela().coluna(coluna);
  return Decimal().quantizar(c->escala);
}
std::optional<Decimal> Registro::decimal_ou_nulo(std::string_view coluna) const {
  auto* d = pegar<Decimal>(*this, coluna, TipoColuna::Decimal, "decimal");
  return d ? std::optional<Decimal>(*d) : std::nullopt;
}
std::optional<Data> Registro::data(std::string_view coluna) const {
  auto* d = pegar<Data>(*this, coluna, TipoColuna::Data, "data");
  return d ? std::optional<Data>(*d) : std::nullopt;
}
std::optional<Instante> Registro::instante(std::string_view coluna) const {
  auto* d = pegar<Instante>(*this, coluna, TipoColuna::Instante, "instante");
  return d ? std::optional<Instante>(*d) : std::nullopt;
}

void Registro::definir(std::string_view coluna, Valor valor) {
  const modelos::Tabela& t = *d_->tabela;
  int p = t.posicao_obrigatoria(coluna);
  const Coluna& c = t.colunas[static_cast<size_t>(p)];
  if (c.chave_primaria) throw ErroInterno("O id de " + t.nome + " não pode ser mudado.");
  Valor v = normalizar(t, c, std::move(valor));
  auto& alt = d_->alterados;
  auto it = std::find_if(alt.begin(), alt.end(), [p](const auto& e) { return e.first == p; });
  // Dar o valor já gravado não é mudança (vale também para desfazer uma mudança anterior).
  if (!d_->novo && v == d_->carregados[static_cast<size_t>(p)]) {
    if (it != alt.end()) alt.erase(it);
    return;
  }
  if (it != alt.end()) it->second = std::move(v);
  else alt.emplace_back(p, std::move(v));
  if (!d_->novo && d_->sujos && !d_->marcado_sujo) {
    d_->marcado_sujo = true;
    d_->sujos->push_back(d_);
  }
}

bool Registro::alterado() const { return !d_->alterados.empty(); }

bool Registro::alterado(std::string_view coluna) const {
  int p = d_->tabela->posicao_obrigatoria(coluna);
  for (const auto& e : d_->alterados)
    if (e.first == p) return true;
  return false;
}

Json registro_json(const Registro& r) {
  Json j = Json::object();
  const auto& cols = r.tabela().colunas;
  for (size_t i = 0; i < cols.size(); ++i) j[cols[i].nome] = valor_json(r.valor(static_cast<int>(i)));
  return j;
}

namespace detail {

void ligar(sqlite3_stmt* st, int i, const Valor& v) {
  int rc = SQLITE_OK;
  if (std::holds_alternative<Nulo>(v)) {
    rc = sqlite3_bind_null(st, i);
  } else if (auto* n = std::get_if<int64_t>(&v)) {
    rc = sqlite3_bind_int64(st, i, *n);
  } else if (auto* b = std::get_if<bool>(&v)) {
    rc = sqlite3_bind_int(st, i, *b ? 1 : 0);
  } else if (auto* d = std::get_if<Decimal>(&v)) {
    Decimal inteiro = d->quantizar(0, Arredondamento::DOWN);
    if (inteiro == *d && d->digitos_inteiros() <= 18) {
      rc = sqlite3_bind_int64(st, i, d->para_inteiro());
    } else {
      std::string t = d->texto();
      rc = sqlite3_bind_double(st, i, std::strtod(t.c_str(), nullptr));
    }
  } else if (auto* s = std::get_if<std::string>(&v)) {
    rc = sqlite3_bind_text(st, i, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
  } else if (auto* dt = std::get_if<Data>(&v)) {
    std::string t = dt->iso();
    rc = sqlite3_bind_text(st, i, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
  } else if (auto* in = std::get_if<Instante>(&v)) {
    std::string t = in->armazenado();
    rc = sqlite3_bind_text(st, i, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
  }
  if (rc != SQLITE_OK) throw ErroInterno("Falha ao ligar parâmetro SQL " + std::to_string(i));
}

namespace {
std::string_view texto_col(sqlite3_stmt* st, int i) {
  const unsigned char* p = sqlite3_column_text(st, i);
  int n = sqlite3_column_bytes(st, i);
  return p ? std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(n))
           : std::string_view();
}

[[noreturn]] void gravado_invalido(const modelos::Tabela& t, const Coluna& c, std::string_view v) {
  throw ValorInvalidoError("Valor gravado inválido em " + t.nome + "." + c.nome + ": \"" +
                           std::string(v) + "\".");
}
}  // namespace

Valor ler_coluna(sqlite3_stmt* st, int i, const Coluna& c, const modelos::Tabela& t) {
  int tipo = sqlite3_column_type(st, i);
  if (tipo == SQLITE_NULL) return Nulo{};
  switch (c.tipo) {
    case TipoColuna::Texto:
      return Valor(std::string(texto_col(st, i)));
    case TipoColuna::Inteiro:
      if (tipo == SQLITE_INTEGER) return Valor(static_cast<int64_t>(sqlite3_column_int64(st, i)));
      if (auto d = Decimal::tentar_texto(texto_col(st, i))) return Valor(d->para_inteiro());
      gravado_invalido(t, c, texto_col(st, i));
    case TipoColuna::Booleano:
      if (tipo == SQLITE_INTEGER || tipo == SQLITE_FLOAT) return Valor(sqlite3_column_int64(st, i) != 0);
      gravado_invalido(t, c, texto_col(st, i));
    case TipoColuna::Decimal: {
      // A afinidade NUMERIC guarda inteiro ou REAL. O REAL é lido pela sua escrita decimal mais
      // curta (não pelo texto de 15 dígitos do SQLite, que perde centavos acima de 10^13) e
      // arredondado à escala da coluna.
      if (tipo == SQLITE_INTEGER)
        return Valor(Decimal::de_inteiro(sqlite3_column_int64(st, i)).quantizar(c.escala));
      if (tipo == SQLITE_FLOAT)
        return Valor(Decimal::de_double(sqlite3_column_double(st, i)).quantizar(c.escala));
      if (auto d = Decimal::tentar_texto(texto_col(st, i))) return Valor(d->quantizar(c.escala));
      gravado_invalido(t, c, texto_col(st, i));
    }
    case TipoColuna::Data:
      if (auto d = Data::tentar_iso(texto_col(st, i))) return Valor(*d);
      gravado_invalido(t, c, texto_col(st, i));
    case TipoColuna::Instante:
      if (auto d = Instante::tentar_iso(texto_col(st, i))) return Valor(*d);
      gravado_invalido(t, c, texto_col(st, i));
  }
  return Nulo{};
}

Valor ler_livre(sqlite3_stmt* st, int i) {
  switch (sqlite3_column_type(st, i)) {
    case SQLITE_NULL: return Nulo{};
    case SQLITE_INTEGER: return Valor(static_cast<int64_t>(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT: return Valor(Decimal::de_double(sqlite3_column_double(st, i)));
    default: return Valor(std::string(texto_col(st, i)));
  }
}

}  // namespace detail

}  // namespace quelta::database
