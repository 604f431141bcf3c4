// Aritmética comum do boleto. Os campos seguem a posição do padrão de código de barras da
// cobrança: banco(1-3), moeda(4), DV geral(5), fator(6-9), valor(10-19), campo livre(20-44).
#include "core/boleto/nucleo.hpp"

#include "core/comum/texto.hpp"

namespace quelta::boleto {

const Data BASE_FATOR{1997, 10, 7};

namespace {

// O primeiro dia aceito (03/07/2000) está 1000 dias depois da base; 9999 é o último fator
// antes de recomeçar em 1000.
constexpr int64_t PRIMEIRO_FATOR = 1000;
constexpr int64_t ULTIMO_FATOR = 9999;
// Centavos que cabem nos 10 dígitos do campo de valor.
constexpr __int128 MAXIMO_CENTAVOS = 9'999'999'999;

std::string preenche(std::string digitos, int tamanho) {
  const size_t n = tamanho < 0 ? 0 : static_cast<size_t>(tamanho);
  if (digitos.size() > n) return digitos.substr(digitos.size() - n);
  digitos.insert(0, n - digitos.size(), '0');
  return digitos;
}

bool digito(char c) { return c >= '0' && c <= '9'; }

// Os módulos percorrem o texto da direita para a esquerda pulando o que não é dígito, sem
// copiar: estão no caminho de toda linha digitável.
template <typename Peso>
int64_t soma_ponderada(std::string_view s, Peso proximo_peso, int peso_inicial, size_t& n) {
  int64_t soma = 0;
  int peso = peso_inicial;
  n = 0;
  for (auto it = s.rbegin(); it != s.rend(); ++it) {
    if (!digito(*it)) continue;
    soma += (*it - '0') * peso;
    peso = proximo_peso(peso);
    ++n;
  }
  return soma;
}

// Os dígitos do texto sem cópia quando ele já é só dígitos (o caso comum: o código de barras
// e o campo livre chegam montados); senão, os dígitos copiados para `copia`.
std::string_view so_digitos(std::string_view s, std::string& copia) {
  for (char c : s) {
    if (!digito(c)) {
      copia = apenas_digitos(s);
      return copia;
    }
  }
  return s;
}

int64_t dias_desde_base(const Data& d) {
  return d.dias_desde_1970() - BASE_FATOR.dias_desde_1970();
}

}  // namespace

// A mesma regra do texto comum (só 0 a 9); as outras formas abaixo passam por esta.
std::string apenas_digitos(std::string_view valor) { return texto::apenas_digitos(valor); }

std::string apenas_digitos(int64_t valor) { return apenas_digitos(std::to_string(valor)); }

std::string apenas_digitos(const Decimal& valor) { return apenas_digitos(valor.texto()); }

std::string num(std::string_view valor, int tamanho) {
  return preenche(apenas_digitos(valor), tamanho);
}

std::string num(int64_t valor, int tamanho) { return preenche(apenas_digitos(valor), tamanho); }

std::string digitos_do_identificador(std::string_view valor, std::string_view campo) {
  const std::string t = texto::aparar(valor);
  if (t.empty()) throw BoletoError("Informe o campo " + std::string(campo) + " da conta de cobrança.");
  for (char c : t) {
    if (!digito(c) && c != '.')
      throw BoletoError(std::string(campo) + " “" + t +
                        "” deve ter só dígitos (pontos de agrupamento são aceitos). Informe-o sem o "
                        "dígito verificador e sem hífen: o dígito verificador não faz parte do número.");
  }
  std::string d = apenas_digitos(t);
  if (d.empty()) throw BoletoError("Informe o campo " + std::string(campo) + " da conta de cobrança.");
  return d;
}

std::string num_estrito(std::string_view valor, int tamanho, std::string_view campo) {
  std::string d = digitos_do_identificador(valor, campo);
  const size_t n = tamanho < 0 ? 0 : static_cast<size_t>(tamanho);
  // Zeros à esquerda podem cair; um dígito significativo cortado daria o número de outra
  // agência, conta ou boleto, que passaria em todo DV e só o banco recusaria (ou pior, aceitaria).
  if (d.size() > n && d.find_first_not_of('0') < d.size() - n) {
    throw BoletoError(std::string(campo) + " “" + std::string(valor) + "” tem mais de " +
                      std::to_string(n) + " dígitos; o boleto não comporta esse número inteiro.");
  }
  return preenche(std::move(d), tamanho);
}

std::string num_estrito(int64_t valor, int tamanho, std::string_view campo) {
  return num_estrito(std::to_string(valor), tamanho, campo);
}

int fator_vencimento(const Data& vencimento) {
  const int64_t dias = dias_desde_base(vencimento);
  if (dias < PRIMEIRO_FATOR) {
    throw BoletoError("Vencimento " + vencimento.br() +
                      " fora da faixa aceita pelo boleto (a partir de 03/07/2000).");
  }
  // O fator chegou a 9999 em 21/02/2025 e recomeça em 1000 no dia seguinte, a cada 9000 dias.
  if (dias > ULTIMO_FATOR) return static_cast<int>((dias - PRIMEIRO_FATOR) % 9000 + PRIMEIRO_FATOR);
  return static_cast<int>(dias);
}

int fator_vencimento(const Instante& vencimento) { return fator_vencimento(vencimento.data()); }

std::string centavos(const Decimal& valor) {
  // Guardar só os 10 dígitos da direita imprimiria um boleto de outro valor. A parte inteira é
  // olhada antes de arredondar, para que um valor enorme não estoure o arredondamento.
  auto nao_cabe = [](const std::string& texto) {
    return BoletoError("Valor " + texto +
                       " não cabe no campo de valor do boleto (máximo 99999999.99).");
  };
  if (valor.sinal() > 0 && valor.digitos_inteiros() > 8) throw nao_cabe(valor.texto());
  // Negativo enorme: recusado como negativo antes de arredondar (o arredondamento de um valor
  // desses falharia com outro tipo de erro).
  if (valor.sinal() < 0 && valor.digitos_inteiros() > 8) throw BoletoError("Boleto não aceita valor negativo.");
  const Decimal v = valor.quantizar(2, Arredondamento::HALF_UP);
  if (v.sinal() < 0) throw BoletoError("Boleto não aceita valor negativo.");
  // Com escala 2 o coeficiente já é o valor em centavos.
  if (v.coeficiente() > MAXIMO_CENTAVOS) throw nao_cabe(v.texto());
  std::string d;
  for (__int128 c = v.coeficiente(); c > 0; c /= 10) d.insert(d.begin(), char('0' + int(c % 10)));
  return preenche(std::move(d), 10);
}

std::string centavos(double valor) {
  std::optional<Decimal> d;
  try {
    d = Decimal::de_double(valor);
  } catch (const ValorInvalidoError& e) {
    throw BoletoError(e.what());  // NaN e infinito: a mensagem do Decimal, com o tipo do boleto
  }
  return centavos(*d);
}

std::string centavos(const std::optional<Decimal>& valor) {
  return centavos(valor.value_or(Decimal{}));
}

int modulo10(std::string_view digitos) {
  int soma = 0;
  int peso = 2;
  bool algum = false;
  for (auto it = digitos.rbegin(); it != digitos.rend(); ++it) {
    if (!digito(*it)) continue;
    algum = true;
    const int p = (*it - '0') * peso;
    soma += p > 9 ? p - 9 : p;  // produto de dois dígitos conta pela soma deles
    peso = 3 - peso;
  }
  if (!algum) throw BoletoError("Módulo 10 recebeu campo vazio.");
  return (10 - soma % 10) % 10;
}

int modulo11_barras(std::string_view digitos) {
  size_t n = 0;
  const int64_t soma =
      soma_ponderada(digitos, [](int p) { return p == 9 ? 2 : p + 1; }, 2, n);
  if (n != 43) {
    throw BoletoError("O DV geral é calculado sobre os 43 dígitos sem ele; vieram " +
                      std::to_string(n) + ".");
  }
  // Restos 0, 1 e 10 dão 1: o DV geral nunca é 0.
  const int dv = 11 - soma % 11;
  return dv >= 10 ? 1 : dv;
}

std::string modulo11(std::string_view digitos, int peso_maximo, std::string_view resto_zero,
                     std::string_view resto_um) {
  size_t n = 0;
  const int64_t soma = soma_ponderada(
      digitos, [peso_maximo](int p) { return p >= peso_maximo ? 2 : p + 1; }, 2, n);
  if (n == 0) throw BoletoError("Módulo 11 recebeu campo vazio.");
  const int r = static_cast<int>(soma % 11);
  if (r == 0) return std::string(resto_zero);
  if (r == 1) return std::string(resto_um);
  // r = 10 dá 1; de 2 a 9 dá 9 a 2.
  return std::to_string(11 - r);
}

namespace {

std::string barras(std::string_view codigo_banco, int fator, const Decimal& valor,
                   std::string_view campo_livre) {
  std::string copia;
  const std::string_view livre = so_digitos(campo_livre, copia);
  if (livre.size() != 25) {
    throw BoletoError("O campo livre tem que ter 25 dígitos; veio com " +
                      std::to_string(livre.size()) + ". É montado por banco em bancos.");
  }
  std::string s;
  s.reserve(44);
  s += num_estrito(codigo_banco, 3, "Código do banco");
  s += MOEDA_REAL;
  s += num(fator, 4);
  s += centavos(valor);
  s += livre;
  s.insert(4, 1, char('0' + modulo11_barras(s)));
  return s;
}

}  // namespace

std::string montar_codigo_barras(std::string_view codigo_banco, const Data& vencimento,
                                 const Decimal& valor, std::string_view campo_livre) {
  return barras(codigo_banco, fator_vencimento(vencimento), valor, campo_livre);
}

std::string montar_codigo_barras(std::string_view codigo_banco, const Instante& vencimento,
                                 const Decimal& valor, std::string_view campo_livre) {
  return barras(codigo_banco, fator_vencimento(vencimento), valor, campo_livre);
}

std::string linha_digitavel(std::string_view codigo_barras, bool formatada) {
  std::string copia;
  const std::string_view v = so_digitos(codigo_barras, copia);
  if (v.size() != 44) {
    throw BoletoError("O código de barras tem 44 dígitos; vieram " + std::to_string(v.size()) +
                      ".");
  }
  // Campo 1: banco e moeda (1-4) com o início do campo livre (20-24); campos 2 e 3: o resto do
  // campo livre (25-34, 35-44). Cada um leva o seu módulo 10.
  char c1[10];
  v.substr(0, 4).copy(c1, 4);
  v.substr(19, 5).copy(c1 + 4, 5);
  c1[9] = char('0' + modulo10(std::string_view(c1, 9)));
  const std::string_view c2 = v.substr(24, 10);
  const std::string_view c3 = v.substr(34, 10);
  const char dv2 = char('0' + modulo10(c2));
  const char dv3 = char('0' + modulo10(c3));
  std::string s;
  s.reserve(54);
  const std::string_view campo1(c1, 10);
  if (!formatada) {
    s.append(campo1).append(c2).push_back(dv2);
    s.append(c3).push_back(dv3);
    s.append(v.substr(4, 15));  // campo 4 (DV geral) e campo 5 (fator e valor)
    return s;
  }
  s.append(campo1.substr(0, 5)).append(".").append(campo1.substr(5)).append(" ");
  s.append(c2.substr(0, 5)).append(".").append(c2.substr(5)).push_back(dv2);
  s.append(" ").append(c3.substr(0, 5)).append(".").append(c3.substr(5)).push_back(dv3);
  s.append(" ").append(v.substr(4, 1)).append(" ").append(v.substr(5, 14));
  return s;
}

bool conferir(std::string_view codigo_barras) {
  std::string b = apenas_digitos(codigo_barras);
  if (b.size() != 44) return false;
  const int dv = b[4] - '0';
  b.erase(4, 1);
  return dv == modulo11_barras(b);
}

}  // namespace quelta::boleto
