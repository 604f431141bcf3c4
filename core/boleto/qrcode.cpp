// Codificador de QR Code: modo byte, nível M, versões 1 a 15.
//
// Representação interna: cada linha do símbolo é um inteiro de 128 bits (o lado chega a 77), em
// que o bit j é a coluna j e 1 é escuro. Assim as oito máscaras são montadas e pontuadas por
// operações de palavra inteira (deslocamentos, E, contagem de bits) em vez de módulo a módulo, e
// nada é alocado por módulo: tudo vive em vetores fixos na pilha. Só a matriz devolvida aloca.
#include "core/boleto/qrcode.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <string>

namespace quelta::boleto {

namespace {

using Linha = unsigned __int128;

constexpr int VERSAO_MAXIMA = 15;
constexpr int LADO_MAXIMO = 4 * VERSAO_MAXIMA + 17;  // 77
constexpr int CAPACIDADE_MAXIMA = 415;               // palavras de dados da versão 15-M
constexpr int PALAVRAS_MAXIMAS = 415 + 10 * 24;      // dados + correção da versão 15-M

struct Grupo {
  int blocos;
  int dados;  // palavras de dados por bloco
};

struct Versao {
  int correcao;  // palavras de correção por bloco
  Grupo grupos[2];
  int centros[4];  // centros dos padrões de alinhamento; 0 encerra a lista
};

// Linhas de nível M da tabela de características de correção, com os centros de alinhamento
// da versão. O grupo de blocos mais curtos vem primeiro, como na tabela da norma.
constexpr Versao VERSOES[VERSAO_MAXIMA + 1] = {
    {0, {{0, 0}, {0, 0}}, {0}},
    {10, {{1, 16}, {0, 0}}, {0}},
    {16, {{1, 28}, {0, 0}}, {6, 18}},
    {26, {{1, 44}, {0, 0}}, {6, 22}},
    {18, {{2, 32}, {0, 0}}, {6, 26}},
    {24, {{2, 43}, {0, 0}}, {6, 30}},
    {16, {{4, 27}, {0, 0}}, {6, 34}},
    {18, {{4, 31}, {0, 0}}, {6, 22, 38}},
    {22, {{2, 38}, {2, 39}}, {6, 24, 42}},
    {22, {{3, 36}, {2, 37}}, {6, 26, 46}},
    {26, {{4, 43}, {1, 44}}, {6, 28, 50}},
    {30, {{1, 50}, {4, 51}}, {6, 30, 54}},
    {22, {{6, 36}, {2, 37}}, {6, 32, 58}},
    {22, {{8, 37}, {1, 38}}, {6, 34, 62}},
    {24, {{4, 40}, {5, 41}}, {6, 26, 46, 66}},
    {24, {{5, 41}, {5, 42}}, {6, 26, 48, 70}},
};

constexpr int capacidade(int v) {
  const Versao& t = VERSOES[v];
  return t.grupos[0].blocos * t.grupos[0].dados + t.grupos[1].blocos * t.grupos[1].dados;
}

constexpr int blocos(int v) { return VERSOES[v].grupos[0].blocos + VERSOES[v].grupos[1].blocos; }

// Tabelas de GF(256), polinômio primitivo x^8 + x^4 + x^3 + x^2 + 1. A exponencial tem 512
// entradas (a segunda metade repete a primeira) para que exp[log a + log b] dispense o "mod 255".
struct TabelasGf {
  std::array<uint8_t, 512> exp{};
  std::array<uint8_t, 256> log{};
  constexpr TabelasGf() {
    int x = 1;
    for (int i = 0; i < 255; ++i) {
      exp[i] = static_cast<uint8_t>(x);
      log[x] = static_cast<uint8_t>(i);
      x <<= 1;
      if (x & 0x100) x ^= 0x11D;
    }
    for (int i = 255; i < 512; ++i) exp[i] = exp[i - 255];
  }
};
constexpr TabelasGf GF{};

constexpr uint8_t multiplicar(uint8_t a, uint8_t b) {
  if (a == 0 || b == 0) return 0;
  return GF.exp[GF.log[a] + GF.log[b]];
}

// Gerador de grau n, do maior grau ao termo constante, em `g` (n + 1 posições).
void gerador(int n, uint8_t* g) {
  g[0] = 1;
  for (int i = 1; i <= n; ++i) g[i] = 0;
  // Multiplica sucessivamente por (x - α^i); em GF(2^8) subtrair é somar (XOR).
  for (int i = 0; i < n; ++i) {
    const uint8_t raiz = GF.exp[i];
    for (int j = i + 1; j >= 1; --j) g[j] = g[j] ^ multiplicar(g[j - 1], raiz);
  }
}

// Resto da divisão de dados·x^n pelo gerador: as n palavras de correção, em `saida`.
// O gerador é guardado como logaritmos, e o produto de cada passo vira uma soma de índices.
// A divisão corre no próprio rascunho dados + n zeros: o coeficiente líder de cada passo é
// anulado, e o que sobra nas n últimas posições é o resto.
void calcular_correcao(const uint8_t* dados, int tamanho, const uint8_t* log_gerador, int n,
                       uint8_t* saida) {
  std::array<uint8_t, CAPACIDADE_MAXIMA + 64> r;
  std::copy_n(dados, tamanho, r.begin());
  std::fill_n(r.begin() + tamanho, n, 0);
  for (int i = 0; i < tamanho; ++i) {
    const uint8_t c = r[i];
    if (c == 0) continue;
    const int lc = GF.log[c];
    // log_gerador[0] é o termo líder (1), que só anula c; os demais entram no resto.
    uint8_t* alvo = &r[i + 1];
    for (int j = 0; j < n; ++j) alvo[j] ^= GF.exp[lc + log_gerador[j + 1]];
  }
  std::copy_n(r.begin() + tamanho, n, saida);
}

void logaritmos_do_gerador(int n, uint8_t* log_g) {
  std::array<uint8_t, 65> g{};
  gerador(n, g.data());
  // Os coeficientes do gerador nunca são zero (o produto de fatores com raízes distintas).
  for (int i = 0; i <= n; ++i) log_g[i] = GF.log[g[i]];
}

// Escreve bits, do mais significativo ao menos, num vetor de palavras já zerado. Os bits
// esperam num acumulador e saem um byte inteiro por vez; `bits` conta tudo o que foi escrito.
struct EscritorBits {
  uint8_t* palavras;
  int bits = 0;
  uint32_t acumulador = 0;
  int pendentes = 0;  // bits no acumulador que ainda não formam byte (< 8)
  void escrever(uint32_t valor, int largura) {  // largura <= 16
    acumulador = (acumulador << largura) | (valor & ((1u << largura) - 1));
    pendentes += largura;
    bits += largura;
    while (pendentes >= 8) {
      pendentes -= 8;
      palavras[(bits - pendentes) / 8 - 1] = static_cast<uint8_t>(acumulador >> pendentes);
    }
  }
  // Completa o último byte com zeros.
  void alinhar() {
    if (pendentes > 0) escrever(0, 8 - pendentes);
  }
};

uint32_t bits_de_formato(int mascara) {
  // Nível M = 00, seguido dos 3 bits da máscara; BCH(15,5) com gerador 10100110111.
  const uint32_t dados = static_cast<uint32_t>(mascara);
  uint32_t resto = dados;
  for (int i = 0; i < 10; ++i) resto = (resto << 1) ^ ((resto >> 9) * 0x537u);
  return ((dados << 10) | (resto & 0x3FFu)) ^ 0x5412u;
}

uint32_t bits_de_versao(int v) {
  uint32_t resto = static_cast<uint32_t>(v);
  for (int i = 0; i < 12; ++i) resto = (resto << 1) ^ ((resto >> 11) * 0x1F25u);
  return (static_cast<uint32_t>(v) << 12) | (resto & 0xFFFu);
}

inline Linha bit(int j) { return static_cast<Linha>(1) << j; }


// Símbolo em construção: linhas de bits dos módulos escuros e dos reservados, e os reservados
// também como um byte por módulo, que o posicionamento consulta módulo a módulo.
struct Simbolo {
  int lado = 0;
  std::array<Linha, LADO_MAXIMO> escuro{};
  std::array<Linha, LADO_MAXIMO> reservado{};
  std::array<uint8_t, LADO_MAXIMO * LADO_MAXIMO> ocupado{};

  void reservar(int linha, int coluna) {
    reservado[linha] |= bit(coluna);
    ocupado[linha * lado + coluna] = 1;
  }
  void por(int linha, int coluna, bool e) {
    reservar(linha, coluna);
    if (e)
      escuro[linha] |= bit(coluna);
    else
      escuro[linha] &= ~bit(coluna);
  }
  bool livre(int linha, int coluna) const { return !ocupado[linha * lado + coluna]; }
};

// Os 8 bits de um byte como 8 módulos (bit 0 na primeira posição), para expandir uma linha de
// bits em bytes da matriz de saída oito colunas por vez.
struct Expansao {
  uint8_t modulos[256][8]{};
  constexpr Expansao() {
    for (int b = 0; b < 256; ++b)
      for (int k = 0; k < 8; ++k) modulos[b][k] = static_cast<uint8_t>((b >> k) & 1);
  }
};
constexpr Expansao EXPANSAO{};

void padrao_localizador(Simbolo& s, int linha0, int coluna0) {
  // 7×7 e o separador claro em volta, onde cair dentro do símbolo.
  for (int di = -1; di <= 7; ++di) {
    for (int dj = -1; dj <= 7; ++dj) {
      const int i = linha0 + di, j = coluna0 + dj;
      if (i < 0 || j < 0 || i >= s.lado || j >= s.lado) continue;
      const int d = std::max(std::abs(di - 3), std::abs(dj - 3));  // anel a partir do centro
      s.por(i, j, d != 2 && d != 4);
    }
  }
}

void padroes_de_funcao(Simbolo& s, int v) {
  const int n = s.lado;
  // Temporização primeiro; os localizadores sobrescrevem as pontas.
  for (int k = 8; k <= n - 9; ++k) {
    s.por(6, k, k % 2 == 0);
    s.por(k, 6, k % 2 == 0);
  }
  padrao_localizador(s, 0, 0);
  padrao_localizador(s, 0, n - 7);
  padrao_localizador(s, n - 7, 0);

  const int* c = VERSOES[v].centros;
  int quantos = 0;
  while (quantos < 4 && c[quantos] != 0) ++quantos;
  for (int a = 0; a < quantos; ++a) {
    for (int b = 0; b < quantos; ++b) {
      const int ci = c[a], cj = c[b];
      // Os três cantos que cairiam sobre localizadores.
      if ((ci == 6 && cj == 6) || (ci == 6 && cj == n - 7) || (ci == n - 7 && cj == 6)) continue;
      for (int di = -2; di <= 2; ++di)
        for (int dj = -2; dj <= 2; ++dj)
          s.por(ci + di, cj + dj, std::max(std::abs(di), std::abs(dj)) != 1);
    }
  }

  s.por(n - 8, 8, true);  // módulo escuro fixo

  // Áreas de formato: escritas por máscara, mas reservadas desde já.
  for (int k = 0; k <= 8; ++k) {
    s.reservar(8, k);
    s.reservar(k, 8);
  }
  for (int k = n - 8; k < n; ++k) {
    s.reservar(8, k);
    s.reservar(k, 8);
  }

  if (v >= 7) {
    const uint32_t b = bits_de_versao(v);
    for (int k = 0; k < 18; ++k) {
      const bool e = (b >> k) & 1u;
      s.por(k / 3, n - 11 + k % 3, e);
      s.por(n - 11 + k % 3, k / 3, e);
    }
  }
}

// Os 15 bits de formato de uma máscara, como bits das linhas (duas cópias).
void escrever_formato(std::array<Linha, LADO_MAXIMO>& linhas, int n, int mascara) {
  const uint32_t b = bits_de_formato(mascara);
  auto por = [&](int i, int j, int k) {
    if ((b >> k) & 1u)
      linhas[i] |= bit(j);
    else
      linhas[i] &= ~bit(j);
  };
  for (int k = 14; k >= 9; --k) por(8, 14 - k, k);
  por(8, 7, 8);
  por(8, 8, 7);
  por(7, 8, 6);
  for (int k = 5; k >= 0; --k) por(k, 8, k);
  for (int k = 14; k >= 8; --k) por(n - 15 + k, 8, k);
  for (int k = 7; k >= 0; --k) por(8, n - 1 - k, k);
}

// Condição de cada máscara: o módulo (i, j) é invertido quando ela vale.
constexpr bool condicao(int mascara, int i, int j) {
  switch (mascara) {
    case 0: return (i + j) % 2 == 0;
    case 1: return i % 2 == 0;
    case 2: return j % 3 == 0;
    case 3: return (i + j) % 3 == 0;
    case 4: return (i / 2 + j / 3) % 2 == 0;
    case 5: return (i * j) % 2 + (i * j) % 3 == 0;
    case 6: return ((i * j) % 2 + (i * j) % 3) % 2 == 0;
    default: return ((i + j) % 2 + (i * j) % 3) % 2 == 0;
  }
}

// As condições dependem da linha só por i mod 2, i mod 3 e ⌊i ÷ 2⌋ mod 2, isto é, por i mod 12:
// doze linhas de padrão por máscara, com as 77 colunas, calculadas na compilação.
struct PadroesMascara {
  Linha linha[8][12]{};
  constexpr PadroesMascara() {
    for (int m = 0; m < 8; ++m)
      for (int r = 0; r < 12; ++r)
        for (int j = 0; j < LADO_MAXIMO; ++j)
          if (condicao(m, r, j)) linha[m][r] |= static_cast<Linha>(1) << j;
  }
};
constexpr PadroesMascara PADROES{};

// Penalidade sobre linhas de bits. Horizontal: deslocamentos dentro de uma linha (o bit j+k vem
// para a posição j). Vertical: as mesmas contas entre linhas vizinhas, todas as colunas de uma
// vez. Bits além do lado são sempre zero, tanto em `e` (escuros) quanto em `c` (claros), de
// modo que uma janela que saísse do símbolo nunca casa. T é a palavra de uma linha: 64 bits
// bastam até a versão 11 (lado 61), o que cobre os Pix de boleto; acima, 128.
template <typename T, typename Contar>
[[gnu::always_inline]] inline int pontuar_com(const T* e, int n, Contar contar) {
  const T largura = n >= static_cast<int>(8 * sizeof(T)) ? ~T{0} : (T{1} << n) - 1;
  std::array<T, LADO_MAXIMO> c;
  for (int i = 0; i < n; ++i) c[i] = ~e[i] & largura;

  int corridas = 0;  // regra 1: soma de (comprimento - 4) mais 2 por corrida de 5 ou mais
  int quadrados = 0;
  int janelas = 0;
  int escuros = 0;

  for (int i = 0; i < n; ++i) {
    const T r = e[i], l = c[i];
    escuros += contar(r);
    // Janelas de 5 iguais: uma corrida de L módulos tem L - 4 delas e um único início; como
    // cada corrida vale 3 + (L - 5) = (L - 4) + 2, basta contar janelas e inícios.
    const T a = r & (r >> 1) & (r >> 2) & (r >> 3) & (r >> 4);
    const T b = l & (l >> 1) & (l >> 2) & (l >> 3) & (l >> 4);
    corridas += contar(a) + 2 * contar(a & ~(a << 1)) + contar(b) + 2 * contar(b & ~(b << 1));
    if (i + 1 < n) {
      const T x = r & e[i + 1];
      const T y = l & c[i + 1];
      quadrados += contar(x & (x >> 1)) + contar(y & (y >> 1));
    }
    // Núcleo 1011101 começando em j, e quatro claros começando em j: a janela 1011101 0000 é
    // núcleo em j com claros em j+7; a 0000 1011101, claros em j com núcleo em j+4.
    const T k = r & (l >> 1) & (r >> 2) & (r >> 3) & (r >> 4) & (l >> 5) & (r >> 6);
    const T q = l & (l >> 1) & (l >> 2) & (l >> 3);
    janelas += contar(k & (q >> 7)) + contar(q & (k >> 4));
  }

  // Verticais: a[i] tem o bit j quando as linhas i..i+4 da coluna j são escuras.
  T ant_a = 0, ant_b = 0;
  for (int i = 0; i + 4 < n; ++i) {
    const T a = e[i] & e[i + 1] & e[i + 2] & e[i + 3] & e[i + 4];
    const T b = c[i] & c[i + 1] & c[i + 2] & c[i + 3] & c[i + 4];
    corridas += contar(a) + 2 * contar(a & ~ant_a) + contar(b) + 2 * contar(b & ~ant_b);
    ant_a = a;
    ant_b = b;
  }
  std::array<T, LADO_MAXIMO> nucleo{}, quatro{};
  for (int i = 0; i + 6 < n; ++i)
    nucleo[i] = e[i] & c[i + 1] & e[i + 2] & e[i + 3] & e[i + 4] & c[i + 5] & e[i + 6];
  for (int i = 0; i + 3 < n; ++i) quatro[i] = c[i] & c[i + 1] & c[i + 2] & c[i + 3];
  for (int i = 0; i + 10 < n; ++i)
    janelas += contar(nucleo[i] & quatro[i + 7]) + contar(quatro[i] & nucleo[i + 4]);

  const int p = 100 * escuros / (n * n);
  return corridas + 3 * quadrados + 40 * janelas + 10 * (std::abs(p - 50) / 5);
}

template <typename Contar>
[[gnu::always_inline]] inline int pontuar_linhas(const std::array<Linha, LADO_MAXIMO>& e, int n,
                                                 Contar contar) {
  if (n <= 64) {
    std::array<uint64_t, LADO_MAXIMO> curtas;
    for (int i = 0; i < n; ++i) curtas[i] = static_cast<uint64_t>(e[i]);
    return pontuar_com(curtas.data(), n, contar);
  }
  return pontuar_com(e.data(), n, contar);
}

struct ContarBits {
  int operator()(uint64_t x) const { return std::popcount(x); }
  int operator()(Linha x) const {
    return std::popcount(static_cast<uint64_t>(x)) + std::popcount(static_cast<uint64_t>(x >> 64));
  }
};

// A pontuação é quase só contagem de bits. Compilado para x86-64 genérico, std::popcount vira
// uma chamada de biblioteca que custa mais que o resto; por isso há uma segunda cópia com a
// instrução POPCNT, escolhida em tempo de execução quando o processador a tem.
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__) && !defined(__POPCNT__)
[[gnu::target("popcnt")]] int pontuar_popcnt(const std::array<Linha, LADO_MAXIMO>& e, int n) {
  struct ContarPopcnt {
    int operator()(uint64_t x) const { return __builtin_popcountll(x); }
    int operator()(Linha x) const {
      return __builtin_popcountll(static_cast<uint64_t>(x)) +
             __builtin_popcountll(static_cast<uint64_t>(x >> 64));
    }
  };
  return pontuar_linhas(e, n, ContarPopcnt{});
}
int pontuar(const std::array<Linha, LADO_MAXIMO>& e, int n) {
  static const bool tem_popcnt = __builtin_cpu_supports("popcnt");
  if (tem_popcnt) return pontuar_popcnt(e, n);
  return pontuar_linhas(e, n, ContarBits{});
}
#else
int pontuar(const std::array<Linha, LADO_MAXIMO>& e, int n) {
  return pontuar_linhas(e, n, ContarBits{});
}
#endif

// Monta o símbolo com a máscara pedida, ou a de menor penalidade quando `mascara` < 0.
MatrizQr codificar(std::string_view texto, int mascara_imposta) {
  if (texto.empty()) throw QrError("Nada para codificar.");
  // O tamanho é conferido antes de virar int: 4 GiB + 5 bytes viraria 5 e o texto inteiro seria
  // escrito num buffer de 415 palavras.
  if (texto.size() > static_cast<size_t>(CAPACIDADE_MAXIMA))
    throw QrError("Texto de " + std::to_string(texto.size()) + " bytes não cabe num QR Code da versão " +
                  std::to_string(VERSAO_MAXIMA) + ".");
  const int n_bytes = static_cast<int>(texto.size());
  const int v = menor_versao(n_bytes);
  const Versao& t = VERSOES[v];
  const int cap = capacidade(v);

  // Fluxo de dados: modo, contagem, bytes, terminador, alinhamento ao byte e preenchimento.
  std::array<uint8_t, CAPACIDADE_MAXIMA> dados{};
  EscritorBits w{dados.data()};
  w.escrever(0b0100, 4);
  w.escrever(static_cast<uint32_t>(n_bytes), v <= 9 ? 8 : 16);
  for (unsigned char ch : texto) w.escrever(ch, 8);
  w.escrever(0, std::min(4, cap * 8 - w.bits));
  w.alinhar();
  for (int k = w.bits / 8, alterna = 0; k < cap; ++k, alterna ^= 1)
    dados[k] = alterna ? 0x11 : 0xEC;

  // Blocos e correção, depois o entrelaçamento.
  const int nb = blocos(v), ec = t.correcao;
  std::array<uint8_t, 65> log_g{};
  logaritmos_do_gerador(ec, log_g.data());
  std::array<int, 16> inicio{}, tamanho{};
  std::array<uint8_t, 16 * 30> correcoes{};
  for (int b = 0, pos = 0; b < nb; ++b) {
    tamanho[b] = b < t.grupos[0].blocos ? t.grupos[0].dados : t.grupos[1].dados;
    inicio[b] = pos;
    calcular_correcao(&dados[pos], tamanho[b], log_g.data(), ec, &correcoes[b * ec]);
    pos += tamanho[b];
  }
  // Um byte de folga: os bits de resto (até 7) leem zeros depois do fluxo.
  std::array<uint8_t, PALAVRAS_MAXIMAS + 1> fluxo{};
  int total = 0;
  const int maior = std::max(t.grupos[0].dados, t.grupos[1].dados);
  for (int i = 0; i < maior; ++i)
    for (int b = 0; b < nb; ++b)
      if (i < tamanho[b]) fluxo[total++] = dados[inicio[b] + i];
  for (int i = 0; i < ec; ++i)
    for (int b = 0; b < nb; ++b) fluxo[total++] = correcoes[b * ec + i];

  Simbolo s;
  s.lado = 4 * v + 17;
  const int n = s.lado;
  padroes_de_funcao(s, v);

  // Posicionamento: pares de colunas da direita para a esquerda, subindo e descendo
  // alternadamente; a coluna 6 (temporização) é pulada. Os módulos livres além do fluxo ficam
  // claros antes da máscara (os bits de resto).
  // Cada bit vai primeiro para um byte da grade (só escrita, sem ler-modificar-escrever uma
  // palavra por módulo); depois cada linha da grade é empacotada em bits, oito colunas por vez.
  constexpr int PASSO = 80;  // linha da grade com folga para ler 8 bytes além do lado
  std::array<uint8_t, LADO_MAXIMO * PASSO> grade{};
  const int total_bits = total * 8;
  int posicoes = 0;  // bit do fluxo que vai no próximo módulo livre
  bool subindo = true;
  for (int direita = n - 1; direita >= 1; direita -= 2) {
    if (direita == 6) direita = 5;
    for (int passo = 0; passo < n; ++passo) {
      const int i = subindo ? n - 1 - passo : passo;
      for (int j = direita; j >= direita - 1; --j) {
        // Sem desvio: num módulo reservado o bit é zerado e a posição não avança.
        const unsigned livre = s.livre(i, j);
        grade[i * PASSO + j] =
            static_cast<uint8_t>((fluxo[posicoes >> 3] >> (7 - (posicoes & 7))) & livre);
        posicoes += static_cast<int>(livre);
      }
    }
    subindo = !subindo;
  }
  if (total_bits > posicoes)
    throw QrError(std::to_string(total_bits) + " bits para " + std::to_string(posicoes) +
                  " posições — erro nas tabelas.");

  std::array<Linha, LADO_MAXIMO> bits_dados{};
  for (int i = 0; i < n; ++i) {
    uint64_t metade[2] = {0, 0};
    for (int j = 0; j < n; j += 8) {
      uint64_t oito;
      std::memcpy(&oito, &grade[i * PASSO + j], 8);
      // Oito bytes 0/1 viram oito bits: o byte k (bit 8k, em little-endian) vai ao bit 56 + k
      // do produto; as parcelas caem em bits distintos, então não há vai-um.
      if constexpr (std::endian::native != std::endian::little) oito = __builtin_bswap64(oito);
      const uint64_t bits = (oito * 0x0102040810204080ull) >> 56;
      metade[j >> 6] |= bits << (j & 63);
    }
    bits_dados[i] = (static_cast<Linha>(metade[1]) << 64) | metade[0];
  }

  const int primeira = mascara_imposta < 0 ? 0 : mascara_imposta;
  const int ultima = mascara_imposta < 0 ? 7 : mascara_imposta;
  // A máscara só toca os módulos livres (que também limitam o padrão ao lado do símbolo).
  std::array<Linha, LADO_MAXIMO> livres{};
  const Linha largura = (static_cast<Linha>(1) << n) - 1;
  for (int i = 0; i < n; ++i) livres[i] = ~s.reservado[i] & largura;
  std::array<Linha, LADO_MAXIMO> melhor{}, atual{};
  int melhor_pontos = -1, melhor_mascara = primeira;
  for (int m = primeira; m <= ultima; ++m) {
    const Linha* padrao = PADROES.linha[m];
    for (int i = 0; i < n; ++i)
      atual[i] = s.escuro[i] | ((bits_dados[i] ^ padrao[i % 12]) & livres[i]);
    escrever_formato(atual, n, m);
    const int pontos = mascara_imposta < 0 ? pontuar(atual, n) : 0;
    // Empate fica com a máscara de número menor: só troca quando estritamente melhor.
    if (melhor_pontos < 0 || pontos < melhor_pontos) {
      melhor_pontos = pontos;
      melhor_mascara = m;
      melhor = atual;
    }
  }

  MatrizQr saida;
  saida.tamanho = n;
  saida.versao = v;
  saida.mascara = melhor_mascara;
  saida.modulos.resize(static_cast<size_t>(n) * n);
  // Cada linha sai em blocos de 8 colunas; o último bloco pode ir além do lado, e por isso a
  // linha é escrita num rascunho com folga antes de ser copiada.
  uint8_t* p = saida.modulos.data();
  std::array<uint8_t, 80> rascunho;
  for (int i = 0; i < n; ++i) {
    Linha r = melhor[i];
    for (int j = 0; j < n; j += 8, r >>= 8)
      std::copy_n(EXPANSAO.modulos[static_cast<uint8_t>(r)], 8, &rascunho[j]);
    p = std::copy_n(rascunho.begin(), n, p);
  }
  return saida;
}

}  // namespace

std::vector<std::vector<uint8_t>> MatrizQr::linhas() const {
  std::vector<std::vector<uint8_t>> r(tamanho);
  for (int y = 0; y < tamanho; ++y)
    r[y].assign(modulos.begin() + static_cast<ptrdiff_t>(y) * tamanho,
                modulos.begin() + static_cast<ptrdiff_t>(y + 1) * tamanho);
  return r;
}

int menor_versao(int quantidade_bytes) {
  if (quantidade_bytes < 0)
    throw QrError("Quantidade de bytes inválida: " + std::to_string(quantidade_bytes) + ".");
  for (int v = 1; v <= VERSAO_MAXIMA; ++v) {
    const int largura_contagem = v <= 9 ? 8 : 16;
    if (quantidade_bytes + (4 + largura_contagem + 7) / 8 <= capacidade(v)) return v;
  }
  throw QrError("Conteúdo de " + std::to_string(quantidade_bytes) +
                " bytes é maior que o suportado (" + std::to_string(capacidade(VERSAO_MAXIMA)) +
                " bytes, versão 15 nível M).");
}

std::vector<uint8_t> polinomio_gerador(int grau) {
  if (grau < 1 || grau > 64)
    throw QrError("Grau do polinômio gerador fora da faixa 1 a 64: " + std::to_string(grau) + ".");
  std::vector<uint8_t> g(static_cast<size_t>(grau) + 1);
  gerador(grau, g.data());
  return g;
}

std::vector<uint8_t> correcao(std::span<const uint8_t> dados, int quantidade) {
  if (quantidade < 1 || quantidade > 64)
    throw QrError("Quantidade de palavras de correção fora da faixa 1 a 64: " +
                  std::to_string(quantidade) + ".");
  // Um bloco de Reed-Solomon em GF(256) tem no máximo 255 palavras (dados + correção); o rascunho
  // da divisão fica na pilha com esse tamanho.
  if (dados.size() + static_cast<size_t>(quantidade) > 255)
    throw QrError("Bloco de " + std::to_string(dados.size()) + " palavras de dados com " +
                  std::to_string(quantidade) + " de correção passa das 255 de um bloco.");
  std::array<uint8_t, 65> log_g{};
  logaritmos_do_gerador(quantidade, log_g.data());
  std::vector<uint8_t> r(static_cast<size_t>(quantidade));
  calcular_correcao(dados.data(), static_cast<int>(dados.size()), log_g.data(), quantidade,
                    r.data());
  return r;
}

MatrizQr gerar(std::string_view texto) { return codificar(texto, -1); }

namespace detail {

uint8_t gf_multiplicar(uint8_t a, uint8_t b) { return multiplicar(a, b); }
// 2^e para qualquer e: o expoente é reduzido ao resto positivo módulo 255 (2^255 = 1), e um
// negativo não lê antes da tabela.
uint8_t gf_exp(int e) { return GF.exp[((e % 255) + 255) % 255]; }
int gf_log(uint8_t a) {
  if (a == 0) throw QrError("Logaritmo de zero não existe em GF(256).");
  return GF.log[a];
}

MatrizQr gerar_com_mascara(std::string_view texto, int mascara) {
  if (mascara < 0 || mascara > 7)
    throw QrError("Máscara " + std::to_string(mascara) + " não existe (0 a 7).");
  return codificar(texto, mascara);
}

int penalidade(const MatrizQr& m) {
  const int n = m.tamanho;
  if (n < 1 || n > LADO_MAXIMO || m.modulos.size() != static_cast<size_t>(n) * n)
    throw QrError("Matriz de lado " + std::to_string(n) + " não pode ser pontuada.");
  std::array<Linha, LADO_MAXIMO> linhas{};
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (m.escuro(j, i)) linhas[i] |= bit(j);
  return pontuar(linhas, n);
}

}  // namespace detail

}  // namespace quelta::boleto
