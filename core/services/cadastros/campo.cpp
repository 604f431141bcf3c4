// Conversão dos valores da página. As mensagens são as que o usuário lê; o texto delas não muda
// sem mudar as telas que as mostram.
#include "core/services/cadastros/campo.hpp"

#include <algorithm>
#include <limits>

#include <nlohmann/json.hpp>

#include "core/comum/data_hora.hpp"
#include "core/comum/decimal.hpp"
#include "core/comum/texto.hpp"

namespace quelta {

namespace {

[[noreturn]] void recusar(const std::string& mensagem) { throw CadastroInvalidoError(mensagem); }

std::string msg_obrigatorio(const Campo& c) { return "O campo " + c.rotulo + " é obrigatório."; }
std::string msg_inteiro(const Campo& c) { return c.rotulo + " deve ser um número inteiro."; }
std::string msg_numerico(const Campo& c) { return c.rotulo + " tem valor numérico inválido."; }

bool vazio(const Json& v) {
  if (v.is_null()) return true;
  if (v.is_string()) return texto::aparar(v.get_ref<const std::string&>()).empty();
  // Uma lista vazia (dias da semana sem nenhum marcado) também é "nada informado".
  if (v.is_array()) return v.empty();
  return false;
}

// Sinal opcional e dígitos ASCII, nada mais: "12.0", "1e3" e "1_000" não são inteiros aqui.
// Fora de 32 bits também não: as colunas INTEGER do outro programa leem int de 32 bits.
std::optional<int64_t> ler_inteiro(std::string_view s) {
  size_t i = 0;
  bool negativo = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negativo = s[i++] == '-';
  if (i == s.size()) return std::nullopt;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    v = v * 10 + (s[i] - '0');
    if (v > int64_t{std::numeric_limits<int32_t>::max()} + 1) return std::nullopt;
  }
  if (negativo) v = -v;
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    return std::nullopt;
  return v;
}

// Regra da página para decimais, a mesma de Decimal::da_pagina (com vírgula, os pontos saem e a
// vírgula vira o ponto decimal; ponto depois da vírgula é recusado). Aqui o vazio não vira 0: a
// conversão recusa com a mensagem do campo. NaN e infinitos nunca viram valor.
std::optional<Decimal> ler_decimal(const std::string& texto) {
  if (texto.empty()) return std::nullopt;
  return Decimal::tentar_pagina(texto);
}

}  // namespace

Decimal Limite::valor() const { return Decimal::de_texto(texto_); }

std::vector<Opcao> opcoes_simples(std::initializer_list<const char*> valores) {
  std::vector<Opcao> o;
  for (const char* v : valores) o.push_back({v, v});
  return o;
}

bool tipo_campo_conhecido(std::string_view tipo) {
  return std::find(std::begin(TIPOS_CAMPO), std::end(TIPOS_CAMPO), tipo) != std::end(TIPOS_CAMPO);
}
bool tipo_inteiro(std::string_view tipo) { return tipo == "inteiro" || tipo == "referencia"; }
bool tipo_decimal(std::string_view tipo) {
  return tipo == "decimal" || tipo == "moeda" || tipo == "percentual";
}

namespace detail {

std::string texto_cru(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return "";
  // Números: a escrita decimal mais curta que o JSON dá (0.1 e não 0.1000000000000000055...;
  // 12.0 continua "12.0", que não é inteiro).
  return v.dump();
}

bool verdade(const Json& v) {
  if (v.is_null()) return false;
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number_integer() || v.is_number_unsigned()) return v.get<int64_t>() != 0;
  if (v.is_number_float()) return v.get<double>() != 0.0;
  if (v.is_string()) return !v.get_ref<const std::string&>().empty();
  return !v.empty();  // listas e mapeamentos: verdadeiros quando têm algo
}

}  // namespace detail

void validar_faixa(const Campo& campo, const Valor& numero) {
  Decimal n;
  if (auto* i = std::get_if<int64_t>(&numero)) {
    n = Decimal::de_inteiro(*i);
  } else if (auto* d = std::get_if<Decimal>(&numero)) {
    n = *d;
  } else {
    return;
  }
  if (campo.minimo && n < campo.minimo->valor())
    recusar(campo.rotulo + " não pode ser menor que " + campo.minimo->texto() + ".");
  if (campo.maximo && n > campo.maximo->valor())
    recusar(campo.rotulo + " não pode ser maior que " + campo.maximo->texto() + ".");
}

Valor converter(const Campo& campo, const Json& valor) {
  const std::string& tipo = campo.tipo;
  if (tipo == "booleano") return detail::verdade(valor);

  if (vazio(valor)) {
    if (campo.obrigatorio) recusar(msg_obrigatorio(campo));
    return Nulo{};
  }

  if (tipo == "texto" || tipo == "textarea" || tipo == "senha" || tipo == "permissoes" ||
      tipo == "select") {
    // Uma lista (chaves de permissão marcadas) vira o texto separado por vírgulas que a coluna
    // guarda, e não a escrita JSON da lista.
    std::string t;
    if (valor.is_array()) {
      for (const auto& item : valor) {
        std::string pedaco = texto::aparar(detail::texto_cru(item));
        if (pedaco.empty()) continue;
        if (!t.empty()) t += ",";
        t += pedaco;
      }
    } else {
      t = texto::aparar(detail::texto_cru(valor));
    }
    if (tipo == "select" && !campo.opcoes.empty()) {
      const std::string chave = texto::dobrar(t);
      for (const auto& o : campo.opcoes)
        if (texto::dobrar(o.valor) == chave) return o.valor;
      recusar("Valor inválido em " + campo.rotulo + ": " + t);
    }
    return t;
  }

  if (tipo_inteiro(tipo)) {
    // Um booleano da página não é número, embora o JSON o escreva como palavra.
    if (valor.is_boolean()) recusar(msg_inteiro(campo));
    auto n = ler_inteiro(texto::aparar(detail::texto_cru(valor)));
    if (!n) recusar(msg_inteiro(campo));
    validar_faixa(campo, *n);
    return *n;
  }

  if (tipo_decimal(tipo)) {
    if (valor.is_boolean()) recusar(msg_numerico(campo));
    auto d = ler_decimal(texto::aparar(detail::texto_cru(valor)));
    if (!d) recusar(msg_numerico(campo));
    if (d->sinal() < 0) recusar(campo.rotulo + " não pode ser negativo.");
    validar_faixa(campo, *d);
    return *d;
  }

  if (tipo == "data") {
    auto t = valor.is_string() ? Instante::tentar_iso(texto::aparar(valor.get<std::string>()))
                               : std::nullopt;
    if (!t) recusar(campo.rotulo + ": data inválida (use AAAA-MM-DD).");
    // Sem deslocamento o valor já é tomado como UTC; com ele, já foi levado a UTC.
    return *t;
  }

  // "terminais" e os tipos das configurações passam como vieram. Uma lista de textos (dias da
  // semana marcados) vira o texto separado por vírgulas que a coluna guarda.
  if (valor.is_array()) {
    std::string junto;
    for (const auto& item : valor) {
      if (!junto.empty()) junto += ",";
      junto += texto::aparar(detail::texto_cru(item));
    }
    return junto;
  }
  if (valor.is_boolean()) return valor.get<bool>();
  // Um inteiro além do int64 (só o sem sinal do JSON chega lá) segue pela sua escrita: lido
  // como int64 viraria outro número (18446744073709551615 seria -1).
  if (valor.is_number_integer() &&
      !(valor.is_number_unsigned() &&
        valor.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())))
    return valor.get<int64_t>();
  return detail::texto_cru(valor);
}

Valor para_coluna(const Campo& campo, Valor valor, const DestinoColuna& destino) {
  using T = DestinoColuna::Tipo;
  if (nulo(valor)) return valor;
  switch (destino.tipo) {
    case T::texto: {
      std::string t;
      if (auto* s = std::get_if<std::string>(&valor)) t = *s;
      else if (auto* i = std::get_if<int64_t>(&valor)) t = std::to_string(*i);
      else if (auto* b = std::get_if<bool>(&valor)) t = *b ? "1" : "0";
      else if (auto* d = std::get_if<Decimal>(&valor)) t = d->texto();
      else if (auto* dt = std::get_if<Data>(&valor)) t = dt->iso();
      else if (auto* in = std::get_if<Instante>(&valor)) t = in->armazenado();
      if (destino.tamanho > 0 && texto::comprimento(t) > static_cast<size_t>(destino.tamanho))
        recusar(campo.rotulo + " deve ter no máximo " + std::to_string(destino.tamanho) +
                " caracteres.");
      return t;
    }
    case T::inteiro: {
      if (std::holds_alternative<int64_t>(valor)) return valor;
      if (auto* b = std::get_if<bool>(&valor)) return int64_t{*b ? 1 : 0};
      // Select de opções "1", "2"... guardado em coluna inteira: o banco guarda o número.
      if (auto* s = std::get_if<std::string>(&valor)) {
        auto n = ler_inteiro(texto::aparar(*s));
        if (!n) recusar(msg_inteiro(campo));
        return *n;
      }
      if (auto* d = std::get_if<Decimal>(&valor)) {
        if (d->escala() > 0 && !(d->quantizar(0, Arredondamento::DOWN) == *d))
          recusar(msg_inteiro(campo));
        auto n = ler_inteiro(d->quantizar(0).texto());
        if (!n) recusar(msg_inteiro(campo));
        return *n;
      }
      recusar(msg_inteiro(campo));
    }
    case T::booleano: {
      if (std::holds_alternative<bool>(valor)) return valor;
      if (auto* i = std::get_if<int64_t>(&valor)) return *i != 0;
      if (auto* s = std::get_if<std::string>(&valor)) return !s->empty();
      return true;
    }
    case T::decimal: {
      Decimal d;
      if (auto* x = std::get_if<Decimal>(&valor)) d = *x;
      else if (auto* i = std::get_if<int64_t>(&valor)) d = Decimal::de_inteiro(*i);
      else if (auto* s = std::get_if<std::string>(&valor)) {
        auto lido = ler_decimal(texto::aparar(*s));
        if (!lido) recusar(msg_numerico(campo));
        d = *lido;
      } else {
        recusar(msg_numerico(campo));
      }
      // Grava-se na escala da coluna (HALF_UP), para que o lido de volta seja o gravado; o que
      // não cabe em NUMERIC(p, s) é recusado em vez de virar outro número no arquivo.
      if (!d.cabe_em(destino.precisao, destino.escala)) recusar(msg_numerico(campo));
      return d.quantizar(destino.escala, Arredondamento::HALF_UP);
    }
    case T::data: {
      if (auto* in = std::get_if<Instante>(&valor)) return in->data();
      if (std::holds_alternative<Data>(valor)) return valor;
      if (auto* s = std::get_if<std::string>(&valor)) {
        if (auto d = Data::tentar_iso(*s)) return *d;
      }
      recusar(campo.rotulo + ": data inválida (use AAAA-MM-DD).");
    }
    case T::instante: {
      if (std::holds_alternative<Instante>(valor)) return valor;
      if (auto* d = std::get_if<Data>(&valor)) return Instante::de_data(*d);
      if (auto* s = std::get_if<std::string>(&valor)) {
        if (auto t = Instante::tentar_iso(*s)) return *t;
      }
      recusar(campo.rotulo + ": data inválida (use AAAA-MM-DD).");
    }
  }
  return valor;
}

Json campo_json(const Campo& c) {
  Json opcoes = Json::array();
  for (const auto& o : c.opcoes) {
    opcoes.push_back(Json{{"valor", o.valor}, {"rotulo", o.rotulo}});
    if (!o.exige.empty()) opcoes.back()["exige"] = o.exige;
  }
  Json j = Json::object();
  j["nome"] = c.nome;
  j["rotulo"] = c.rotulo;
  j["tipo"] = c.tipo;
  j["obrigatorio"] = c.obrigatorio;
  j["opcoes"] = std::move(opcoes);
  j["referencia"] = c.referencia ? Json(*c.referencia) : Json(nullptr);
  j["secao"] = c.secao;
  j["aba"] = c.aba;
  j["grupo"] = c.grupo;
  j["largura"] = c.largura;
  j["padrao"] = valor_json(c.padrao);
  j["somente_leitura"] = c.somente_leitura;
  // Chave a mais só onde há condição: os demais esquemas saem como sempre saíram.
  if (c.oculto_quando) j["oculto_quando"] = {{"campo", c.oculto_quando->campo}, {"valores", c.oculto_quando->valores}};
  return j;
}

}  // namespace quelta
