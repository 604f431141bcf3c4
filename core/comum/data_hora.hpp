// Datas civis e instantes em UTC, nas formas gravadas que o programa de ponto de venda também lê:
// datas 'YYYY-MM-DD'; instantes 'YYYY-MM-DD HH:MM:SS.ffffff' em UTC, sem deslocamento, sempre com
// seis casas de fração (assim a ordem do texto é a ordem do tempo).
//
//   Instante t = agora_utc();                 // com zona
//   std::string gravado = t.armazenado();     // "2026-12-20 20:52:39.123456"
//   Instante::de_iso(gravado).com_zona();     // false: lido do SQLite vem sem zona
//
// Valores imutáveis; qualquer thread.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quelta {

class Data {
 public:
  Data() = default;  // 1970-01-01
  // Lança ValorInvalidoError para datas que não existem (2024-02-30).
  Data(int ano, int mes, int dia);

  // 'YYYY-MM-DD' (também aceita o prefixo de data de um texto ISO com hora).
  static Data de_iso(std::string_view texto);
  static std::optional<Data> tentar_iso(std::string_view texto) noexcept;
  static Data de_dias(int64_t dias_desde_1970);
  static Data hoje_utc();
  // Data local da máquina (para "hoje" mostrado ao usuário).
  static Data hoje_local();

  int ano() const { return ano_; }
  int mes() const { return mes_; }
  int dia() const { return dia_; }
  int64_t dias_desde_1970() const;
  // 0 = segunda ... 6 = domingo (como weekday() do calendário ISO menos 1).
  int dia_da_semana() const;
  Data mais_dias(int64_t dias) const;
  // Soma meses mantendo o dia, limitado ao último dia do mês (31/01 + 1 mês = 28 ou 29/02).
  Data mais_meses(int meses) const;
  static int dias_no_mes(int ano, int mes);

  std::string iso() const;  // "2026-12-20"
  std::string br() const;   // "20/12/2026"

  auto operator<=>(const Data& o) const = default;

 private:
  int ano_ = 1970, mes_ = 1, dia_ = 1;
};

class Instante {
 public:
  Instante() = default;
  Instante(int64_t micros_desde_1970_utc, bool com_zona)
      : micros_(micros_desde_1970_utc), com_zona_(com_zona) {}

  // ISO 8601: data e hora separadas por 'T' ou espaço, fração opcional (até 6 dígitos usados),
  // deslocamento opcional ('Z', '+hh:mm', '-hhmm', '+hh'); só a data também vale (meia-noite).
  // Com deslocamento, o valor é convertido a UTC e fica com zona; sem, é tomado como UTC sem zona.
  static Instante de_iso(std::string_view texto);
  static std::optional<Instante> tentar_iso(std::string_view texto) noexcept;
  static Instante de_data(const Data& d, bool com_zona = false);

  int64_t micros() const { return micros_; }
  bool com_zona() const { return com_zona_; }
  Instante com_zona(bool z) const { return Instante(micros_, z); }
  Data data() const;  // data UTC
  Instante mais_segundos(double s) const;
  Instante mais_micros(int64_t us) const { return Instante(micros_ + us, com_zona_); }

  // Forma gravada: 'YYYY-MM-DD HH:MM:SS.ffffff'.
  std::string armazenado() const;
  // Forma JSON: 'YYYY-MM-DDTHH:MM:SS[.ffffff][+00:00]' (fração só quando não zero,
  // deslocamento só quando o valor tem zona).
  std::string iso() const;

  // Ordem pelo tempo; a zona não entra.
  std::strong_ordering operator<=>(const Instante& o) const { return micros_ <=> o.micros_; }
  bool operator==(const Instante& o) const { return micros_ == o.micros_; }

 private:
  int64_t micros_ = 0;
  bool com_zona_ = false;
};

// O instante atual em UTC, com zona. Todo padrão "agora" dos registros usa esta função.
Instante agora_utc();

}  // namespace quelta
