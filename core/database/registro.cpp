// Registro e a conversão de valores de e para o SQLite.
#include "core/database/registro.hpp"

#include <sqlite3.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>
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
  // Null passes for each column type before the type is looked at; whether the column may be null
  // is not checked here.
  if (nulo(v)) return v;
  switch (c.tipo) {
    case TipoColuna::Texto:
      if (std::holds_alternative<std::string>(v)) return v;
      break;
    case TipoColuna::Inteiro:
      if (std::holds_alternative<int64_t>(v)) return v;
      if (auto* d = std::get_if<Decimal>(&v)) {
        // Rounding to zero places and comparing shows whether there is a fraction: 3.00 equals 3
        // and becomes the integer 3, while 3.5 rounds to another number and is refused as a bad
        // value.
        if (d->quantizar(0) == *d) return Valor(d->para_inteiro());
        throw ValorInvalidoError("O campo " + c.nome + " aceita apenas números inteiros.");
      }
      break;
    case TipoColuna::Booleano:
      if (std::holds_alternative<bool>(v)) return v;
      // Integers 0 and 1 are accepted because SQLite has no boolean type and ligar writes booleans
      // as 0 or 1. Another integer, such as 2, falls through to the type error.
      if (auto* i = std::get_if<int64_t>(&v); i && (*i == 0 || *i == 1)) return Valor(*i == 1);
      break;
    case TipoColuna::Decimal: {
      Decimal d;
      if (auto* p = std::get_if<Decimal>(&v)) d = *p;
      else if (auto* i = std::get_if<int64_t>(&v)) d = Decimal::de_inteiro(*i);
      else break;
      // The fit test comes before rounding, so a number too large for the column is reported to
      // the caller instead of being stored in another form.
      if (!d.cabe_em(c.precisao, c.escala))
        throw ValorInvalidoError("O valor " + d.texto() + " não cabe no campo " + c.nome + ".");
      // The result carries the column's scale, so 5.5 in a column with two places is kept as 5.50
      // and later comparisons with the loaded value are made on equal terms.
      return Valor(d.quantizar(c.escala));
    }
    case TipoColuna::Data:
      if (std::holds_alternative<Data>(v)) return v;
      break;
    case TipoColuna::Instante:
      if (std::holds_alternative<Instante>(v)) return v;
      break;
  }
  // Each break in the switch lands here. A mismatched type is a programming error (ErroInterno),
  // unlike a value of an accepted type that does not fit, which raises ValorInvalidoError.
  tipo_errado(t, c, "valor de outro tipo");
}

}  // namespace

// The row keeps a plain pointer to the table, so the table must outlive the row and its copies.
// One slot is made for each catalog column, so a new row has no unloaded columns.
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
  // The sign is tested first because a negative position cast to size_t would turn into a huge
  // number.
  if (posicao < 0 || static_cast<size_t>(posicao) >= d_->tabela->colunas.size())
    throw ErroInterno("Posição de coluna inválida em " + d_->tabela->nome);
  return d_->atual(posicao);
}

const Valor& Registro::valor(std::string_view coluna) const {
  return d_->atual(d_->tabela->posicao_obrigatoria(coluna));
}

// Looks past pending changes: after definir it still gives the stored value. If the query left the
// column out it throws, even when definir has already given that column a new value.
const Valor& Registro::carregado(std::string_view coluna) const {
  int p = d_->tabela->posicao_obrigatoria(coluna);
  if (!d_->carregada(p)) d_->coluna_nao_carregada(p);
  return d_->gravado(p);
}

bool Registro::carregada(std::string_view coluna) const {
  return d_->carregada(d_->tabela->posicao_obrigatoria(coluna));
}

bool Registro::nulo(std::string_view coluna) const { return quelta::nulo(valor(coluna)); }

namespace {
// Shared base of the typed accessors. The type is checked against the catalog before the value is
// read, so asking for the wrong type throws even when the value is null. After that check a null
// pointer means the value is null, and each accessor turns it into its own default or an empty
// optional. The pointer refers to data inside the row, so the accessors copy from it at once.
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
  // The lookup cannot fail here, since pegar has already thrown for an unknown column. With a
  // scale of 2, null reads as 0.00 and not as a bare 0.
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

// Pending changes live in a short list of position and value, apart from the loaded values, with
// at most one entry for each column. Conversion comes before the list is touched, so a refused
// value leaves the row as it was.
void Registro::definir(std::string_view coluna, Valor valor) {
  const modelos::Tabela& t = *d_->tabela;
  int p = t.posicao_obrigatoria(coluna);
  const Coluna& c = t.colunas[static_cast<size_t>(p)];
  if (c.chave_primaria) throw ErroInterno("O id de " + t.nome + " não pode ser mudado.");
  Valor v = normalizar(t, c, std::move(valor));
  auto& alt = d_->alterados;
  auto it = std::find_if(alt.begin(), alt.end(), [p](const auto& e) { return e.first == p; });
  // Dar o valor já gravado não é mudança (vale também para desfazer uma mudança anterior).
  if (!d_->novo && d_->carregada(p) && v == d_->gravado(p)) {
    // Example: loaded 5.49, set to 6.00, then set to 5.49 again. The entry is erased and
    // alterado() is false once more. A new row never takes this path, so even a null given
    // explicitly is recorded.
    if (it != alt.end()) alt.erase(it);
    return;
  }
  if (it != alt.end()) {
    it->second = std::move(v);
  } else {
    // Lugar também para os três campos que o flush carimba: uma alocação só.
    if (alt.capacity() == 0) alt.reserve(4);
    alt.emplace_back(p, std::move(v));
  }
  // A loaded row enters the list of changed rows once, however many columns change; new rows are
  // not queued here. The mark is not cleared when a change is undone, so whoever walks the list
  // can meet a row with no pending changes.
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
  const auto& d = *r.dados();
  for (size_t i = 0; i < cols.size(); ++i) {
    const int p = static_cast<int>(i);
    // A column that was not loaded but was given a value by definir still goes into the JSON.
    // Testing this first matters, because valor throws for a column that is neither loaded nor
    // changed.
    if (!d.carregada(p) && std::none_of(d.alterados.begin(), d.alterados.end(),
                                        [p](const auto& a) { return a.first == p; }))
      continue;  // coluna que a consulta não trouxe
    j[cols[i].nome] = valor_json(r.valor(p));
  }
  return j;
}

namespace detail {

// Replaces the stored value of a column. Where it goes depends on the form of the row: with brutos
// empty the values are in carregados, otherwise they are in the lazily filled cells.
void DadosRegistro::gravar(int pos, Valor v) {
  const size_t p = static_cast<size_t>(pos);
  if (carregada(pos)) {
    const size_t l = lugar(pos);
    if (brutos.empty()) {
      carregados[l] = std::move(v);
    } else {
      celula(l) = std::move(v);
      // Without this mark, the next converter call would rebuild the cell from the old raw data
      // and overwrite the new value.
      brutos[l].tipo = Bruto::Pronto;
    }
    return;
  }
  // Coluna que a leitura não trouxe: a linha passa à forma completa (caminho raro).
  converter_todas();
  const size_t n = tabela->colunas.size();
  std::vector<Valor> cheio(n);
  // A fresh index is built instead of editing the current one, because it sits behind a shared
  // pointer and other holders would see the change.
  auto novo_indice = std::make_shared<std::vector<int>>(n, -1);
  for (size_t i = 0; i < n; ++i) {
    const int lugar = (*indice)[i];
    if (lugar < 0) continue;
    // Values move from their place in the query result to their catalog position. With five
    // columns and only 0 and 3 loaded, the index is 0, -1, -1, 1, -1; writing column 2 gives 0,
    // -1, 2, 3, -1. Columns still at -1 keep counting as not loaded.
    cheio[i] = std::move(carregados[static_cast<size_t>(lugar)]);
    (*novo_indice)[i] = static_cast<int>(i);
  }
  cheio[p] = std::move(v);
  (*novo_indice)[p] = pos;
  carregados = std::move(cheio);
  bool todas = std::all_of(novo_indice->begin(), novo_indice->end(), [](int x) { return x >= 0; });
  // A null index stands for a row with all columns loaded, where place and catalog position are
  // the same number.
  indice = todas ? nullptr : std::move(novo_indice);
}

// Moves the row from the raw form to plain values in carregados, keeping each value at the same
// place, so the index stays valid. References obtained earlier to values in the cells do not
// survive this.
void DadosRegistro::converter_todas() {
  if (brutos.empty()) return;
  std::vector<Valor> valores(brutos.size());
  for (size_t l = 0; l < brutos.size(); ++l) {
    // Converting first also guarantees that the block holding this cell exists, since a null
    // column has no cell until it is converted.
    if (brutos[l].tipo != Bruto::Pronto) converter(l);
    valores[l] = std::move(blocos[l / BLOCO][l % BLOCO]);
  }
  carregados = std::move(valores);
  // The raw data is released only after the loop, because converter reads from textos. Swapping
  // with empty objects gives the memory back, and an empty brutos is what tells the other methods
  // that carregados now holds the values.
  std::vector<Bruto>().swap(brutos);
  std::string().swap(textos);
  decltype(blocos)().swap(blocos);
}

// Cells are allocated in blocks on first use, so reading a few columns of a wide row builds few
// values. The block list is sized once, rounding up (10 columns in blocks of 8 would need 2), and
// the blocks never move, so a reference to one cell stays valid while others are converted. brutos
// must already have its final size.
Valor& DadosRegistro::celula(size_t l) const {
  if (blocos.empty()) blocos.resize((brutos.size() + BLOCO - 1) / BLOCO);
  auto& b = blocos[l / BLOCO];
  if (!b) b = std::make_unique<Valor[]>(BLOCO);
  return b[l % BLOCO];
}

void DadosRegistro::coluna_nao_carregada(int pos) const {
  throw ErroInterno("Coluna não carregada pela consulta: " + tabela->nome + "." +
                    tabela->colunas[static_cast<size_t>(pos)].nome);
}

namespace {

// Powers of ten up to 10^22 are exactly representable as doubles; the division in ligar_decimal
// and the check in decimal_do_real depend on that.
constexpr double POT10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
                            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr __int128 LIMITE_EXATO = __int128{1} << 52;

int ligar_decimal(sqlite3_stmt* st, int i, const Decimal& d) {
  const __int128 c = d.coeficiente();
  const int e = d.escala();
  const __int128 m = c < 0 ? -c : c;
  if (m < LIMITE_EXATO && e <= 15) {
    // coeficiente e 10^e são exatos em double, e a divisão IEEE arredonda corretamente:
    // o resultado é o double mais próximo do valor exato, o mesmo que strtod do texto daria.
    const int64_t ci = static_cast<int64_t>(c);
    if (e == 0) return sqlite3_bind_int64(st, i, ci);
    // Whole numbers are bound as integers: 5.00 has coefficient 500, and 500 % 100 is 0, so 5 is
    // bound. 5.49 leaves a remainder and is bound as the double 549 / 100. The readers accept both
    // forms and restore the scale.
    if (ci % static_cast<int64_t>(POT10[e]) == 0)
      return sqlite3_bind_int64(st, i, ci / static_cast<int64_t>(POT10[e]));
    return sqlite3_bind_double(st, i, static_cast<double>(ci) / POT10[e]);
  }
  Decimal inteiro = d.quantizar(0, Arredondamento::DOWN);
  // Dropping the fraction and comparing shows whether the value is whole. The limit is 18 digits
  // because int64_t holds any such number, but not every number of 19.
  if (inteiro == d && d.digitos_inteiros() <= 18) return sqlite3_bind_int64(st, i, d.para_inteiro());
  std::string t = d.texto();
  return sqlite3_bind_double(st, i, std::strtod(t.c_str(), nullptr));
}

// REAL gravado -> Decimal na escala da coluna: a escrita decimal mais curta do double,
// arredondada à escala. Caminho rápido: se o inteiro c = round(x * 10^e) volta exatamente ao
// mesmo double como c / 10^e, e |c| < 2^52 (os números de e casas ficam mais espaçados que o ulp
// de x), então c / 10^e é o único número de e casas que volta a x, e a escrita mais curta tem
// no máximo e casas e é esse mesmo número; dá o mesmo que o caminho geral.
Decimal decimal_do_real(double x, int e) {
  if (e <= 15) {
    const double m = x * POT10[e];
    // The limits stay below 2^52, about 4.5e15, so the rounded integer is exact as a double. NaN
    // fails both comparisons and goes to the general path.
    if (m > -4.0e15 && m < 4.0e15) {
      const int64_t c = std::llround(m);
      // Example with two places: 5.49 gives 549, and 549 / 100 is the same double, so the result
      // is 5.49. For 0.125 the product 12.5 rounds to 13, and 0.13 is a different double, so the
      // general path decides.
      if (static_cast<double>(c) / POT10[e] == x) return Decimal::de_coeficiente(c, e);
    }
  }
  return Decimal::de_double(x).quantizar(e);
}

// Two ASCII digits to a number, so "42" gives 42. It checks nothing; the caller must have verified
// the digits.
int dois(const char* p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

// Forma gravada exata 'YYYY-MM-DD HH:MM:SS.ffffff' sem passar pelo leitor ISO geral.
std::optional<Instante> instante_gravado(std::string_view t) {
  // The size test comes first and makes the fixed indexes valid. An empty result means only that
  // the text is not in this exact form; both callers then try the general ISO reader.
  if (t.size() != 26 || t[4] != '-' || t[7] != '-' || t[10] != ' ' || t[13] != ':' || t[16] != ':' ||
      t[19] != '.')
    return std::nullopt;
  static constexpr int DIGITOS[] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18, 20, 21, 22, 23, 24, 25};
  for (int k : DIGITOS)
    if (t[static_cast<size_t>(k)] < '0' || t[static_cast<size_t>(k)] > '9') return std::nullopt;
  const char* p = t.data();
  const int ano = dois(p) * 100 + dois(p + 2), mes = dois(p + 5), dia = dois(p + 8);
  const int h = dois(p + 11), mi = dois(p + 14), se = dois(p + 17);
  if (mes < 1 || mes > 12 || dia < 1 || dia > Data::dias_no_mes(ano, mes) || h > 23 || mi > 59 || se > 59)
    return std::nullopt;
  int64_t us = 0;
  for (int k = 20; k < 26; ++k) us = us * 10 + (p[k] - '0');
  const int64_t dias = Data(ano, mes, dia).dias_desde_1970();
  // Example: '1970-01-02 00:00:01.000005' is day 1, so 86401 seconds, giving 86401000005
  // microseconds. The day count is 64 bits wide, which keeps the multiplication from overflowing
  // an int. This form has no zone, hence false.
  return Instante(((dias * 86400 + h * 3600 + mi * 60 + se) * 1000000) + us, false);
}

}  // namespace

static_assert(std::is_trivially_copyable_v<Data>, "a Data crua é guardada copiando os bytes");

// Builds one value from its raw form on first use. It is const but writes to the row's cache,
// which is why even two concurrent readers of one row conflict. ler_linha has already parsed dates
// and instants and filtered decimals, so bad stored data is reported when the row is read and not
// here.
void DadosRegistro::converter(size_t l) const {
  Bruto& b = brutos[l];
  if (b.tipo == Bruto::Pronto) return;
  Valor& v = celula(l);
  switch (b.tipo) {
    case Bruto::Pronto: return;
    case Bruto::Nulo: v = Nulo{}; break;
    case Bruto::Inteiro: v.emplace<int64_t>(b.i); break;
    case Bruto::Booleano: v.emplace<bool>(b.i != 0); break;
    case Bruto::DecimalInteiro: v.emplace<Decimal>(Decimal::de_inteiro(b.i).quantizar(b.escala)); break;
    case Bruto::DecimalReal: v.emplace<Decimal>(decimal_do_real(b.x, b.escala)); break;
    case Bruto::Texto: v.emplace<std::string>(textos.data() + b.ini, b.tam); break;
    case Bruto::DataCopiada: {
      Data d;
      // The bytes sit at an arbitrary offset in textos, possibly misaligned for a Data, so they
      // are copied out instead of being read through a cast pointer.
      std::memcpy(static_cast<void*>(&d), textos.data() + b.ini, sizeof d);
      v.emplace<Data>(d);
      break;
    }
    case Bruto::InstanteMicros: v.emplace<Instante>(b.i, b.zona); break;
  }
  // Marked last, so if building the value throws, the cell is not taken as ready.
  b.tipo = Bruto::Pronto;
}

// Parameter positions start at 1 in SQLite, while the column positions used by the readers below
// start at 0.
void ligar(sqlite3_stmt* st, int i, const Valor& v) {
  int rc = SQLITE_OK;
  if (std::holds_alternative<Nulo>(v)) {
    rc = sqlite3_bind_null(st, i);
  } else if (auto* n = std::get_if<int64_t>(&v)) {
    rc = sqlite3_bind_int64(st, i, *n);
  } else if (auto* b = std::get_if<bool>(&v)) {
    rc = sqlite3_bind_int(st, i, *b ? 1 : 0);
  } else if (auto* d = std::get_if<Decimal>(&v)) {
    rc = ligar_decimal(st, i, *d);
  } else if (auto* s = std::get_if<std::string>(&v)) {
    rc = sqlite3_bind_text(st, i, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
  } else if (auto* dt = std::get_if<Data>(&v)) {
    std::string t = dt->iso();
    // SQLITE_TRANSIENT makes SQLite copy the text during the call. It is required here because the
    // string is a local that is gone before the statement runs.
    rc = sqlite3_bind_text(st, i, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
  } else if (auto* in = std::get_if<Instante>(&v)) {
    std::string t = in->armazenado();
    rc = sqlite3_bind_text(st, i, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
  }
  if (rc != SQLITE_OK) throw ErroInterno("Falha ao ligar parâmetro SQL " + std::to_string(i));
}

namespace {
std::string_view texto_col(sqlite3_stmt* st, int i) {
  // The text must be requested before the byte count: the first call may convert the value, and
  // the count then refers to the converted text. The view points to SQLite's memory and lasts only
  // until the statement moves on or the column is converted again.
  const unsigned char* p = sqlite3_column_text(st, i);
  int n = sqlite3_column_bytes(st, i);
  return p ? std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(n))
           : std::string_view();
}

// Being noreturn, it closes the cases of ler_coluna that call it without a break, so they do not
// fall into the next type.
[[noreturn]] void gravado_invalido(const modelos::Tabela& t, const Coluna& c, std::string_view v) {
  throw ValorInvalidoError("Valor gravado inválido em " + t.nome + "." + c.nome + ": \"" +
                           std::string(v) + "\".");
}
}  // namespace

Valor ler_coluna(sqlite3_stmt* st, int i, const Coluna& c, const modelos::Tabela& t) {
  // The type is read before any text request, since asking for text may convert the value and
  // leave the reported type meaningless.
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
      if (tipo == SQLITE_FLOAT) return Valor(decimal_do_real(sqlite3_column_double(st, i), c.escala));
      if (auto d = Decimal::tentar_texto(texto_col(st, i))) return Valor(d->quantizar(c.escala));
      gravado_invalido(t, c, texto_col(st, i));
    }
    case TipoColuna::Data:
      if (auto d = Data::tentar_iso(texto_col(st, i))) return Valor(*d);
      gravado_invalido(t, c, texto_col(st, i));
    case TipoColuna::Instante:
      // The fixed form is tried first because it is cheap; other ISO forms go to the general
      // reader, and what neither accepts is an error.
      if (auto d = instante_gravado(texto_col(st, i))) return Valor(*d);
      if (auto d = Instante::tentar_iso(texto_col(st, i))) return Valor(*d);
      gravado_invalido(t, c, texto_col(st, i));
  }
  return Nulo{};
}

// Reads the current result row into raw form, leaving most conversions to converter. A null
// posicoes means that result column k is table column k. The row must arrive with brutos empty,
// because resize zeroes only new elements and null columns are skipped without being written.
// textos is a work buffer of the caller, cleared here and reusable from row to row.
void ler_linha(sqlite3_stmt* st, const modelos::Tabela& t, const int* posicoes, size_t n,
               DadosRegistro& d, std::string& textos) {
  std::vector<Bruto>& brutos = d.brutos;
  brutos.resize(n);  // zerados: Bruto::Nulo
  textos.clear();
  for (size_t k = 0; k < n; ++k) {
    const int ic = static_cast<int>(k);
    const Coluna& c = t.colunas[posicoes ? static_cast<size_t>(posicoes[k]) : k];
    // A conexão é aberta sem mutex (uma thread de cada vez): o valor da coluna pode ser lido
    // direto, sem as travas de cada sqlite3_column_*.
    sqlite3_value* v = sqlite3_column_value(st, ic);
    const int tipo = sqlite3_value_type(v);
    Bruto& b = brutos[k];
    if (tipo == SQLITE_NULL) continue;  // Bruto::Nulo
    auto texto_do_valor = [v]() {
      const unsigned char* p = sqlite3_value_text(v);
      const int tam = sqlite3_value_bytes(v);
      return p ? std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(tam))
               : std::string_view();
    };
    // In this switch, continue means the column was stored in raw form, while break sends it to
    // the immediate conversion below.
    switch (c.tipo) {
      case TipoColuna::Texto:
        if (tipo == SQLITE_TEXT) {
          const std::string_view s = texto_do_valor();
          b.tipo = Bruto::Texto;
          // The offset is kept instead of a pointer, because the buffer may be reallocated as
          // later columns are appended, and its content is copied to the row at the end.
          b.ini = textos.size();
          b.tam = static_cast<uint32_t>(s.size());
          textos.append(s);
          continue;
        }
        break;
      case TipoColuna::Inteiro:
        if (tipo == SQLITE_INTEGER) {
          b.tipo = Bruto::Inteiro;
          b.i = sqlite3_value_int64(v);
          continue;
        }
        break;
      case TipoColuna::Booleano:
        if (tipo == SQLITE_INTEGER || tipo == SQLITE_FLOAT) {
          b.tipo = Bruto::Booleano;
          b.i = sqlite3_value_int64(v) != 0;
          continue;
        }
        break;
      case TipoColuna::Decimal:
        // Só fica cru o que converte sem estouro: inteiro (19 dígitos) com até 19 casas; REAL
        // com até 15 casas e magnitude entre 1e-6 e 1e15 (a escrita mais curta cabe com folga em
        // 38 dígitos). O resto (infinito, 1e300 ...) converte já, e lança aqui se não couber.
        if (tipo == SQLITE_INTEGER && c.escala >= 0 && c.escala <= 19) {
          b.tipo = Bruto::DecimalInteiro;
          b.escala = static_cast<int8_t>(c.escala);
          b.i = sqlite3_value_int64(v);
          continue;
        }
        if (tipo == SQLITE_FLOAT && c.escala >= 0 && c.escala <= 15) {
          const double x = sqlite3_value_double(v);
          const double a = std::fabs(x);
          if (x == 0 || (a >= 1e-6 && a < 1e15)) {
            b.tipo = Bruto::DecimalReal;
            b.escala = static_cast<int8_t>(c.escala);
            b.x = x;
            continue;
          }
        }
        break;
      case TipoColuna::Data:
        if (tipo == SQLITE_TEXT) {
          // The date is parsed now and only its bytes are stored, so an invalid one fails while
          // the row is being read and not at some later access.
          if (auto dt = Data::tentar_iso(texto_do_valor())) {
            b.tipo = Bruto::DataCopiada;
            b.ini = textos.size();
            textos.append(reinterpret_cast<const char*>(&*dt), sizeof(Data));
            continue;
          }
        }
        break;
      case TipoColuna::Instante:
        if (tipo == SQLITE_TEXT) {
          const std::string_view s = texto_do_valor();
          auto in = instante_gravado(s);
          if (!in) in = Instante::tentar_iso(s);
          if (in) {
            b.tipo = Bruto::InstanteMicros;
            b.i = in->micros();
            b.zona = in->com_zona();
            continue;
          }
        }
        break;
    }
    // Forma rara (texto num campo de número, valor gravado inválido ...): converte já, pelo
    // mesmo caminho de sempre, que também lança para o valor inválido.
    Valor lido = ler_coluna(st, ic, c, t);
    d.celula(k) = std::move(lido);
    b.tipo = Bruto::Pronto;
  }
  // The row gets its own copy, so it stays readable after the buffer is reused. The offsets remain
  // valid because the content is identical.
  d.textos.assign(textos);
}

// Reads a result with no catalog column to guide it, so the storage type decides. Booleans
// therefore come back as integers, and dates and instants as text.
Valor ler_livre(sqlite3_stmt* st, int i) {
  switch (sqlite3_column_type(st, i)) {
    case SQLITE_NULL: return Nulo{};
    case SQLITE_INTEGER: return Valor(static_cast<int64_t>(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT: return Valor(Decimal::de_double(sqlite3_column_double(st, i)));  // escala livre
    default: return Valor(std::string(texto_col(st, i)));
  }
}

}  // namespace detail

}  // namespace quelta::database
